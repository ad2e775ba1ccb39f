// Paint cost per frame of the aurora background and of one animated emoji,
// each also as a multiple of one plain fill of the same size measured in the
// same run ("x_fill"). Build in Release and run:
//   build-release/bin/bench-motion
// The multiples compare processor time of the whole process (the Lottie
// renderer rasterises on a helper thread of its own), so they hold on a busy
// machine; "ms_frame" is the wall time per frame.

#include "ui/theme.h"
#include "ui/widgets/aurora.h"
#include "ui/widgets/emoji.h"
#include "ui/widgets/raster.h"

#include "bench_support.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>

using namespace qv;

using qvbench::cpuNs;
using qvbench::fillNs;

namespace {

// Times a benchmark loop: wall time and processor time of the process.
struct Meter {
    QElapsedTimer wall;
    double cpuStart = cpuNs();
    Meter() { wall.start(); }
};

// Per-frame figures of a finished loop: milliseconds and the multiple of a fill.
void report(benchmark::State &state, const Meter &meter, QSize size)
{
    const double n = double(state.iterations());
    const double wallNs = double(meter.wall.nsecsElapsed()) / n;
    const double cpuFrameNs = (cpuNs() - meter.cpuStart) / n;
    const double fill = fillNs(size);
    state.counters["ms_frame"] = wallNs / 1e6;
    state.counters["ms_cpu"] = cpuFrameNs / 1e6;
    state.counters["ms_fill_cpu"] = fill / 1e6;
    state.counters["x_fill"] = cpuFrameNs / fill;
}

QSize sizeOf(const benchmark::State &state)
{
    return {int(state.range(0)), int(state.range(1))};
}

// One aurora frame as the window draws it when the picture changes: the
// samples drawn for the next clock value, spread over the whole window and
// copied to it.
void BM_AuroraFrame(benchmark::State &state)
{
    const QSize size = sizeOf(state);
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&target);
    AuroraLayer layer;
    double seconds = 100;
    Meter meter;
    for (auto _ : state) {
        seconds += 1.0 / 12;
        layer.advance(size, 1.0, seconds, 1.0, auroraOnTint, true);
        layer.paint(p, QRectF(QPointF(0, 0), size), 1.0, seconds, 1.0, auroraOnTint);
        benchmark::DoNotOptimize(target.constBits());
    }
    report(state, meter, size);
}

// The same frame drawn directly at full resolution (what the small picture saves).
void BM_AuroraFullResolution(benchmark::State &state)
{
    const QSize size = sizeOf(state);
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&target);
    double seconds = 100;
    Meter meter;
    for (auto _ : state) {
        seconds += 1.0 / 12;
        AuroraLayer::paintScene(p, QRectF(QPointF(0, 0), size), seconds, 1.0, auroraOnTint);
        benchmark::DoNotOptimize(target.constBits());
    }
    report(state, meter, size);
}

// A repaint of the whole window between two ticks (views above changed):
// the kept small picture is only scaled up again.
void BM_AuroraRepaintBetweenTicks(benchmark::State &state)
{
    const QSize size = sizeOf(state);
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&target);
    AuroraLayer layer;
    Meter meter;
    for (auto _ : state) {
        layer.paint(p, QRectF(QPointF(0, 0), size), 1.0, 100.0, 1.0, auroraOnTint);
        benchmark::DoNotOptimize(target.constBits());
    }
    report(state, meter, size);
}

std::shared_ptr<EmojiComposition> emoji(const QString &name)
{
    QFile f(QCoreApplication::applicationDirPath() + QStringLiteral("/assets/emoji/") + name + QStringLiteral(".tgs"));
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    return EmojiComposition::fromTgs(f.readAll(), name);
}

const char *const kEmoji[] = {"laptop", "sync", "hourglass", "globe", "down", "lock", "bolt", "shield", "phone"};

// One emoji frame at 96 px drawn by the Lottie renderer (the first loop,
// before its frames are cached).
void BM_EmojiRender96(benchmark::State &state)
{
    const QString name = QString::fromLatin1(kEmoji[state.range(0)]);
    const auto c = emoji(name);
    if (!c) {
        state.SkipWithError("asset missing");
        return;
    }
    state.SetLabel(name.toStdString());
    int frame = 0;
    QImage target(96, 96, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&target);
    Meter meter;
    for (auto _ : state) {
        frame = (frame + 1) % c->frameCount();
        p.drawImage(0, 0, c->renderFrame(frame, 96));
    }
    report(state, meter, {96, 96});
}

// One emoji frame at 96 px from the frame cache, as later loops draw it.
void BM_EmojiCached96(benchmark::State &state)
{
    const auto c = emoji(QStringLiteral("globe"));
    if (!c) {
        state.SkipWithError("asset missing");
        return;
    }
    // A place on screen holds the size, so its frames are kept.
    EmojiHold hold;
    hold.reset(c.get(), 96);
    for (int f = 0; f < c->frameCount(); ++f)
        c->image((f + 0.5) / c->frameCount(), 96);
    int frame = 0;
    QImage target(96, 96, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&target);
    Meter meter;
    for (auto _ : state) {
        frame = (frame + 1) % c->frameCount();
        p.drawImage(0, 0, c->image((frame + 0.5) / c->frameCount(), 96));
    }
    report(state, meter, {96, 96});
}

} // namespace

// One layer of a screen switch: a whole-window picture shrunk a little and
// faded over the frame, by hand (arg 2 = 0) or by Qt's smooth transform (1),
// which spreads the work over helper threads (hence the processor multiple).
void BM_SwitchLayer(benchmark::State &state)
{
    const QSize size = sizeOf(state);
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&picture);
        QLinearGradient g(0, 0, size.width(), size.height());
        g.setColorAt(0, QColor(20, 200, 90));
        g.setColorAt(1, QColor(240, 30, 160, 200));
        p.fillRect(picture.rect(), g);
    }
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(Qt::black);
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    const bool byQt = state.range(2) != 0;
    QPainter qp(&frame);
    qp.setRenderHint(QPainter::SmoothPixmapTransform);
    qreal scale = 0.98;
    Meter meter;
    for (auto _ : state) {
        scale = scale > 0.999 ? 0.98 : scale + 0.0007;
        if (byQt) {
            qp.resetTransform();
            qp.setOpacity(0.6);
            qp.translate(centre);
            qp.scale(scale, scale);
            qp.translate(-centre);
            qp.drawImage(QPointF(0, 0), picture);
        } else {
            scaleOver(frame, picture, centre, scale, QPointF(), 0.6);
        }
        benchmark::DoNotOptimize(frame.constBits());
    }
    report(state, meter, size);
}

BENCHMARK(BM_AuroraFrame)->Args({1280, 800})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuroraFullResolution)->Args({1280, 800})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuroraRepaintBetweenTicks)->Args({1280, 800})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmojiRender96)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmojiCached96)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwitchLayer)
    ->Args({1280, 800, 0})
    ->Args({1280, 800, 1})
    ->Args({2560, 1600, 0})
    ->Args({2560, 1600, 1})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
