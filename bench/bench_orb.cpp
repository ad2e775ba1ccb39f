// Paint cost per frame of the connect orb while connecting (the busiest
// state: three rings and the arc, 60 frames a second), at the home tab's
// 210 px and the television's 440 px, and as a multiple of one plain fill of
// the area the orb repaints, measured in the same run ("x_fill"), with the
// share of it spent on helper threads ("helper_share"). Then the orb lives
// in a window while connecting for a few seconds at each size, and the share
// of one core it takes at its 60 frames a second is printed (--live FRAMES,
// 0 to leave it out). Build in Release and run:
//   build-release/bin/bench-orb

#include "base/frame_clock.h"
#include "ui/theme.h"
#include "ui/widgets/connect_orb.h"
#include "ui/widgets/icons.h"

#include "bench_support.h"
#include <QApplication>
#include <QConicalGradient>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

using namespace qv;

using qvbench::cpuNs;
using qvbench::fillNs;

namespace {

// The square the orb repaints on a tick: its own square of 1.5 × size and
// the reach of the flash ring beyond it.
QSize areaOf(qreal size)
{
    const int side = int(std::ceil(2 * OrbLayer::reachOf(size / 2)));
    return {side, side};
}

void report(benchmark::State &state, QElapsedTimer &wall, double cpuStart, QSize area, double helperStart)
{
    const double n = double(state.iterations());
    const double cpuFrameNs = (cpuNs() - cpuStart) / n;
    const double helper = (qvbench::helperNs() - helperStart) / n;
    state.counters["helper_share"] = cpuFrameNs > 0 ? helper / cpuFrameNs : 0;
    const double fill = fillNs(area);
    state.counters["ms_frame"] = double(wall.nsecsElapsed()) / n / 1e6;
    state.counters["ms_cpu"] = cpuFrameNs / 1e6;
    state.counters["ms_fill_cpu"] = fill / 1e6;
    state.counters["x_fill"] = cpuFrameNs / fill;
    state.counters["area_px"] = double(area.width());
}

// One frame as a tick draws it: the backdrop under the orb's area is cleared
// (what the window does under a repainted view), then glow, rings, sphere,
// arc and icon at the next clock value.
void frames(benchmark::State &state, VpnStatus status, qreal burst)
{
    const qreal size = qreal(state.range(0));
    const QSize area = areaOf(size);
    QImage target(area, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing);
    OrbLayer layer;
    const QPointF c(area.width() / 2.0, area.height() / 2.0);
    const qreal icon = 0.3 * size;
    double seconds = 100;
    QElapsedTimer wall;
    wall.start();
    const double helperStart = qvbench::helperNs();
    const double cpuStart = cpuNs();
    for (auto _ : state) {
        seconds += 1.0 / 60;
        p.fillRect(QRect(QPoint(0, 0), area), bg);
        const OrbFrame f{std::fmod(seconds / 6, 1.0), status, OrbLayer::accentOf(status), burst, size / 2};
        layer.paint(p, c, f, 1.0);
        paintIcon(p, ConnectOrb::iconFor(status), QRectF(c.x() - icon / 2, c.y() - icon / 2, icon, icon), white);
        benchmark::DoNotOptimize(target.constBits());
    }
    report(state, wall, cpuStart, area, helperStart);
}

void BM_OrbConnectingFrame(benchmark::State &state)
{
    frames(state, VpnStatus::connecting, 0);
}

// At rest while on (20 fps), with the flash ring of the moment it came up.
void BM_OrbOnBurstFrame(benchmark::State &state)
{
    frames(state, VpnStatus::on, 0.4);
}

// A whole widget repaint through the view (pressable, decor-less top level),
// connecting, at the clock's current value.
void BM_OrbWidgetRender(benchmark::State &state)
{
    const qreal size = qreal(state.range(0));
    ConnectOrb orb(
        VpnStatus::connecting, [] {}, size);
    const QSize area = orb.size();
    QImage target(area, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer wall;
    wall.start();
    const double helperStart = qvbench::helperNs();
    const double cpuStart = cpuNs();
    for (auto _ : state) {
        target.fill(bg);
        orb.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    report(state, wall, cpuStart, area, helperStart);
}

// The glow alone, drawn as a radial gradient at full resolution every frame
// (what the kept quarter-resolution image replaces).
void BM_GlowGradient(benchmark::State &state)
{
    const qreal size = qreal(state.range(0));
    const QSize area = areaOf(size);
    QImage target(area, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(area.width() / 2.0, area.height() / 2.0);
    double seconds = 100;
    QElapsedTimer wall;
    wall.start();
    const double helperStart = qvbench::helperNs();
    const double cpuStart = cpuNs();
    for (auto _ : state) {
        seconds += 1.0 / 60;
        const qreal g = 1.35 * size / 2 * (1 + 0.04 * std::sin(2 * 2 * M_PI * seconds / 6));
        QRadialGradient grad(c, g);
        grad.setColorAt(0, withOpacity(brand, 0.3));
        grad.setColorAt(1, withOpacity(brand, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(grad);
        p.drawEllipse(c, g, g);
        benchmark::DoNotOptimize(target.constBits());
    }
    report(state, wall, cpuStart, area, helperStart);
}

// The glow alone from the kept image, scaled up with the breathing.
void BM_GlowKept(benchmark::State &state)
{
    const qreal size = qreal(state.range(0));
    const QSize area = areaOf(size);
    QImage target(area, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&target);
    const int side = int(std::ceil(2 * 1.35 * size / 2 / 4));
    QImage glow(side, side, QImage::Format_ARGB32_Premultiplied);
    glow.fill(Qt::transparent);
    {
        QPainter gp(&glow);
        QRadialGradient grad(QPointF(side / 2.0, side / 2.0), side / 2.0);
        grad.setColorAt(0, withOpacity(brand, 0.3));
        grad.setColorAt(1, withOpacity(brand, 0));
        gp.fillRect(glow.rect(), grad);
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF c(area.width() / 2.0, area.height() / 2.0);
    double seconds = 100;
    QElapsedTimer wall;
    wall.start();
    const double helperStart = qvbench::helperNs();
    const double cpuStart = cpuNs();
    for (auto _ : state) {
        seconds += 1.0 / 60;
        const qreal g = 1.35 * size / 2 * (1 + 0.04 * std::sin(2 * 2 * M_PI * seconds / 6));
        p.drawImage(QRectF(c.x() - g, c.y() - g, 2 * g, 2 * g), glow);
        benchmark::DoNotOptimize(target.constBits());
    }
    report(state, wall, cpuStart, area, helperStart);
}

// How far the hand-drawn arc lies from the arc Qt draws with a conical
// gradient pen (the look it stands for): the largest channel difference over
// a dark backdrop at a few moments and sizes (--arc-check).
void arcCheck()
{
    for (qreal size : {210.0, 440.0}) {
        int most = 0;
        long over1 = 0;
        for (int step = 0; step < 24; ++step) {
            const double a = step / 24.0 / 3 + 0.0123; // a third of the cycle: one turn of the arc
            const qreal R = size / 2;
            const int side = int(2 * (R + 20));
            const QPointF c(side / 2.0 + 0.5, side / 2.0 + 0.5);
            const double theta = 2 * M_PI * a;
            const qreal ar = R + 10;
            // Qt's arc.
            QImage qt(side, side, QImage::Format_ARGB32_Premultiplied);
            qt.fill(bg);
            {
                QPainter p(&qt);
                p.setRenderHint(QPainter::Antialiasing);
                const double startDeg = 3 * theta * 180 / M_PI;
                constexpr double spanTurn = 0.35;
                QConicalGradient grad(c, -startDeg);
                grad.setColorAt(0.0, withOpacity(brand, 0));
                grad.setColorAt(0.5, withOpacity(brand, 0));
                grad.setColorAt(1 - spanTurn - 0.05, orbArcHead);
                grad.setColorAt(1 - spanTurn, orbArcHead);
                grad.setColorAt(1 - spanTurn / 2, brand);
                grad.setColorAt(1.0, withOpacity(brand, 0));
                p.setPen(QPen(QBrush(grad), 4, Qt::SolidLine, Qt::RoundCap));
                p.drawArc(QRectF(c.x() - ar, c.y() - ar, 2 * ar, 2 * ar), int(std::lround(-startDeg * 16)),
                          int(std::lround(-spanTurn * 360 * 16)));
            }
            // The orb's arc: the whole orb minus the same orb with the arc
            // left out is not at hand, so the arc is drawn alone here as the
            // orb draws it.
            QImage hand(side, side, QImage::Format_ARGB32_Premultiplied);
            hand.fill(bg);
            QImage arcOnly(side, side, QImage::Format_ARGB32_Premultiplied);
            arcOnly.fill(Qt::transparent);
            drawOrbArc(arcOnly, c, ar, 4, 3 * theta, brand);
            {
                QPainter p(&hand);
                p.drawImage(0, 0, arcOnly);
            }
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    const QRgb u = qt.pixel(x, y), v = hand.pixel(x, y);
                    const int d = std::max(
                        {std::abs(qRed(u) - qRed(v)), std::abs(qGreen(u) - qGreen(v)), std::abs(qBlue(u) - qBlue(v))});
                    if (d > most && qEnvironmentVariableIsSet("QV_ARC_DEBUG"))
                        std::printf("  %d at %d,%d (from centre %.1f,%.1f): Qt %08x hand %08x\n", d, x, y,
                                    x + 0.5 - c.x(), y + 0.5 - c.y(), u, v);
                    most = std::max(most, d);
                    over1 += d > 1;
                }
        }
        std::printf("arc at %3.0f px against Qt's conical-gradient arc: largest difference %d levels, %ld pixels "
                    "over one level in 24 moments\n",
                    size, most, over1);
    }
}

// Counts the orb's paints.
class PaintCount : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The orb connecting in a window of its own, as the home tab shows it (it
// takes the focus, so it is drawn grown with its focus ring): share of one
// core, on helper threads, context switches, over a fixed number of frames
// (`frames`), so a loaded machine that delivers fewer frames a second does
// not change what is measured.
void live(qreal size, int frames, bool focus)
{
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, bg);
    window.setPalette(pal);
    auto *orb = new ConnectOrb(
        VpnStatus::connecting, [] {}, size, &window);
    const int side = int(std::ceil(2 * OrbLayer::reachOf(size / 2))) + 40;
    window.resize(side, side);
    orb->move((side - orb->width()) / 2, (side - orb->height()) / 2);
    if (!focus)
        orb->setFocusPolicy(Qt::NoFocus); // the window's activation would give it the focus
    window.show();
    window.activateWindow();
    if (focus)
        orb->setFocus(Qt::TabFocusReason);
    else
        orb->clearFocus();
    // The window repaints under the orb on every frame (the orb's decor
    // paints in it, and the orb is not opaque).
    PaintCount count;
    window.installEventFilter(&count);
    QEventLoop loop;
    QTimer poke;
    QObject::connect(&poke, &QTimer::timeout, [] { AppActivity::instance().poke(); });
    poke.start(500);
    QTimer::singleShot(1000, &loop, &QEventLoop::quit); // settled
    loop.exec();
    count.paints = 0;
    qvbench::UsageMeter meter;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (count.paints >= frames)
            loop.quit();
    });
    check.start(5);
    loop.exec();
    const qvbench::Usage u = meter.read();
    std::printf("orb connecting at %3.0f px, live%s: %s, %.1f frames/s, %.3f ms of processor a frame\n", size,
                orb->focused() ? " (focused)" : "", qvbench::describe(u).constData(), count.paints / (u.wallNs / 1e9),
                u.cpuNs / 1e6 / std::max(1, count.paints));
}

} // namespace

BENCHMARK(BM_GlowGradient)->Arg(210)->Arg(440)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlowKept)->Arg(210)->Arg(440)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrbConnectingFrame)->Arg(210)->Arg(440)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrbOnBurstFrame)->Arg(210)->Arg(440)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrbWidgetRender)->Arg(210)->Arg(440)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // --live FRAMES: frames of the live run at each size (0 leaves it out);
    // --unfocused: the orb without the keyboard focus.
    int liveFrames = 300;
    bool focus = true;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--arc-check") {
            int qtArgc = 1;
            QApplication app(qtArgc, argv);
            arcCheck();
            return 0;
        }
    for (int i = 1; i < argc;) {
        if (std::string_view(argv[i]) == "--live" && i + 1 < argc) {
            liveFrames = std::atoi(argv[i + 1]);
            std::copy(argv + i + 2, argv + argc, argv + i);
            argc -= 2;
        } else if (std::string_view(argv[i]) == "--unfocused") {
            focus = false;
            std::copy(argv + i + 1, argv + argc, argv + i);
            argc -= 1;
        } else {
            ++i;
        }
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (liveFrames > 0)
        for (qreal size : {210.0, 440.0})
            live(size, liveFrames, focus);
    return 0;
}
