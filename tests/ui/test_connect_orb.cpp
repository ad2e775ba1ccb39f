/*
 * Drives the connect orb on a real window, and its drawing layer on plain images, and checks clock
 * rate, one-shot animations, colours, input, accessibility and pixels. Qt Test calls each slot,
 * once per row where a matching _data slot fills a table, with init before and cleanup after each
 * run. Most tests build a Host, show its window, change the status and read the orb straight away;
 * changes that take time are awaited with QTRY macros, which keep the event loop turning. The
 * motion settings and AppActivity are shared between tests, so init sets them afresh and the
 * overrides put them back.
 */
#include "base/environment.h"
#include "support/test_support.h"
#include "ui/reduced_motion.h"

#include "base/frame_clock.h"
#include "ui/theme.h"
#include "ui/widgets/connect_orb.h"
#include "ui/widgets/icons.h"

#include <QAccessible>
#include <QPainter>
#include <QSet>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <cmath>
#include <numbers>

using namespace qv;
using namespace std::chrono_literals;

// QTest::addColumn and QFETCH carry row values by metatype, so the status enum must be registered
// before the tables below can hold it.
Q_DECLARE_METATYPE(qv::VpnStatus)

namespace {

// A window that paints its own background, so the orb's look is drawn by its
// decor layer as in the app.
struct Host {
    // Owns the orb once the layout has taken it in, so the pointer below is not deleted by Host.
    QWidget window;
    ConnectOrb *orb;
    int taps = 0;

    // The tap callback captures this, so a Host has to stay where it was built; the tests keep
    // each one as a local. With tappable false the orb is given an empty callback.
    explicit Host(VpnStatus status, qreal size = 210, bool tappable = true)
    {
        window.setAutoFillBackground(true);
        auto *l = new QVBoxLayout(&window);
        l->setContentsMargins(120, 120, 120, 120);
        ConnectOrb::Callback tap;
        if (tappable)
            tap = [this] { ++taps; };
        orb = new ConnectOrb(status, tap, size);
        l->addWidget(orb, 0, Qt::AlignCenter);
        // A 210 orb gets a 546 × 546 window, the size that the whole-window row of
        // repaintWritesOnlyItsPart relies on.
        window.resize(int(size * 2.6), int(size * 2.6));
    }
    QPoint centreInWindow() const { return orb->mapTo(&window, orb->rect().center()); }
};

// Sum of the absolute red, green and blue differences, not an angle of hue: 0 for equal colours, 3
// for black against white. The thresholds in the tests below are on this scale.
double hueDistance(const QColor &a, const QColor &b)
{
    return std::abs(a.redF() - b.redF()) + std::abs(a.greenF() - b.greenF()) + std::abs(a.blueF() - b.blueF());
}

} // namespace

class TestOrb : public QObject {
    Q_OBJECT
    // Motion settings for the whole test, restored after it however it ends.
    std::optional<qv::EnvironmentOverride> motion;

private slots:
    // Runs before each test function and each data row, so a row never inherits motion settings
    // from the one before. Tests that must catch an animation part-way set motionScale back to 1.0
    // themselves.
    void init()
    {
        motion.emplace();
        (*motion)->reducedMotion = false;
        (*motion)->motionScale = 0.25;
        // An earlier test may have left the app at rest, and the orb's clock does not run while
        // the app rests.
        AppActivity::instance().poke();
    }
    // Qt Test calls this after a failed check too, so the override is dropped on that path as
    // well. Overrides made inside a test are locals and are gone by then.
    void cleanup() { motion.reset(); }

    void clockRateFollowsStatus_data()
    {
        QTest::addColumn<VpnStatus>("first");
        QTest::addColumn<VpnStatus>("next");
        QTest::addColumn<int>("firstFps");
        QTest::addColumn<int>("nextFps");
        // Connecting runs the clock at 60 frames a second, the three other statuses at 20.
        QTest::newRow("off → connecting") << VpnStatus::off << VpnStatus::connecting << 20 << 60;
        QTest::newRow("connecting → on") << VpnStatus::connecting << VpnStatus::on << 60 << 20;
        QTest::newRow("connecting → error") << VpnStatus::connecting << VpnStatus::error << 60 << 20;
        QTest::newRow("error → connecting") << VpnStatus::error << VpnStatus::connecting << 20 << 60;
        // The rate is the same on both sides here; the clock still has to be running after the
        // change.
        QTest::newRow("on → off") << VpnStatus::on << VpnStatus::off << 20 << 20;
    }
    void clockRateFollowsStatus()
    {
        QFETCH(VpnStatus, first);
        QFETCH(VpnStatus, next);
        QFETCH(int, firstFps);
        QFETCH(int, nextFps);
        Host host(first);
        host.window.show();
        FrameClock *clock = host.orb->clock();
        QVERIFY(clock);
        QVERIFY(clock->running());
        QCOMPARE(clock->fps(), firstFps);
        // The new rate is read with no event processing in between, so setStatus has to pass it to
        // the clock before it returns.
        host.orb->setStatus(next);
        QCOMPARE(clock->fps(), nextFps);
        QVERIFY(clock->running());
        // The clock delivers ticks and the orb follows them.
        QSignalSpy ticks(clock, &FrameClock::ticked);
        // Ticks arrive through the event loop, which turns inside this wait.
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 2, 2000);
        QVERIFY(clock->value() > 0);
    }

    void clockStopsWhileHidden()
    {
        Host host(VpnStatus::connecting);
        host.window.show();
        // A QPointer, because the clock is destroyed with the orb at the end and the last check
        // reads the pointer after that.
        QPointer<FrameClock> clock = host.orb->clock();
        QVERIFY(clock->running());
        QCOMPARE(clock->listenerCount(), 1);

        host.window.hide();
        // Hiding takes effect at once: the clock stops and the orb is no longer its listener. The
        // wait that follows makes sure that no late tick comes through.
        QVERIFY(!clock->running());
        QCOMPARE(clock->listenerCount(), 0);
        QSignalSpy ticks(clock.data(), &FrameClock::ticked);
        qvtest::spin(150ms);
        QCOMPARE(ticks.size(), 0);

        host.window.show();
        QVERIFY(clock->running());
        // Deleting a child widget takes it out of its parent, so the window will not delete it
        // again. host.orb dangles from here on and must not be used.
        delete host.orb; // the clock goes with the view
        QVERIFY(clock.isNull());
    }

    void clockRestsWithTheAppAndResumes()
    {
        qvtest::ShortTimings shortTimings; // rest after 300 ms
        Host host(VpnStatus::off);
        host.window.show();
        FrameClock *clock = host.orb->clock();
        QSignalSpy ticks(clock, &FrameClock::ticked);
        // Ticks are seen first, so that the stop awaited next is a clock going to rest and not one
        // that never started.
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 2, 2000);
        QTRY_VERIFY_WITH_TIMEOUT(!clock->running(), 3000);
        QVERIFY(!AppActivity::instance().awake());

        // The value and picture at rest. During the wait below there must be no ticks, and a fresh
        // grab must match this picture exactly.
        const double value = clock->value();
        const QImage still = host.window.grab().toImage();
        ticks.clear();
        qvtest::spin(200ms);
        QCOMPARE(ticks.size(), 0);
        QCOMPARE(host.window.grab().toImage(), still);

        AppActivity::instance().poke();
        // Poking the app restarts the clock within the call; the first new tick still needs the
        // event loop.
        QVERIFY(clock->running());
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 1, 2000);
        // The clock goes on from the value it rested at: it does not fall back to 0, and it has
        // moved by less than 0.5 when the first tick is seen.
        QVERIFY(clock->value() >= value);
        QVERIFY(clock->value() < value + 0.5);
    }

    void reducedMotionStandsStillButStillWorks()
    {
        // Laid over the override made in init and dropped when this test returns, before cleanup
        // removes the outer one.
        qv::EnvironmentOverride env;
        env->reducedMotion = true;
        Host host(VpnStatus::connecting);
        host.window.show();
        FrameClock *clock = host.orb->clock();
        QVERIFY(!clock->enabled());
        QVERIFY(!clock->running());
        // Let the focus growth settle first.
        host.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        QTRY_VERIFY_WITH_TIMEOUT(host.orb->focused(), 1000);
        // A focused orb grows towards targetScale. Two grabs taken during that growth would differ
        // although the clock stands still.
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(host.orb->scale() - host.orb->targetScale()) < 1e-9, 1000);
        const QImage before = host.window.grab().toImage();
        qvtest::spin(150ms);
        QCOMPARE(clock->value(), 0.0);
        QCOMPARE(host.window.grab().toImage(), before);

        // Still a working button; the failure shake still plays.
        host.orb->activate();
        // activate() runs the tap callback before it returns, so the count can be read at once.
        QCOMPARE(host.taps, 1);
        host.orb->setStatus(VpnStatus::error);
        // The shake does not depend on the frame clock: it is under way while the clock stays
        // stopped.
        QVERIFY(host.orb->shaking());
        QVERIFY(!clock->running());

        // The setting going off is passed to the clock at once.
        env->reducedMotion = false;
        qv::ReducedMotion::instance().refresh(); // the app passes a change of the setting on
        QVERIFY(clock->enabled());
        QVERIFY(clock->running());
    }

    void oneShotsPlayOnTheirChangeAndEnd_data()
    {
        QTest::addColumn<VpnStatus>("from");
        QTest::addColumn<VpnStatus>("to");
        QTest::addColumn<bool>("burst");
        QTest::addColumn<bool>("shake");
        // A burst belongs to reaching on from connecting, a shake to failing from connecting. The
        // other two changes play neither.
        QTest::newRow("connecting → on") << VpnStatus::connecting << VpnStatus::on << true << false;
        QTest::newRow("connecting → error") << VpnStatus::connecting << VpnStatus::error << false << true;
        QTest::newRow("off → connecting") << VpnStatus::off << VpnStatus::connecting << false << false;
        QTest::newRow("on → off") << VpnStatus::on << VpnStatus::off << false << false;
    }
    void oneShotsPlayOnTheirChangeAndEnd()
    {
        QFETCH(VpnStatus, from);
        QFETCH(VpnStatus, to);
        QFETCH(bool, burst);
        QFETCH(bool, shake);
        Host host(from);
        host.window.show();
        // The first appearance plays neither.
        QVERIFY(!host.orb->bursting());
        // Showing an orb that is already in a status is not a change of status, even when that
        // status is connecting.
        QVERIFY(!host.orb->shaking());

        // Samples what the orb shows while the one-shots run.
        qreal mostBurst = 0;
        qreal mostShake = 0;
        QTimer sampler;
        sampler.setInterval(1);
        // The one-shots advance while the event loop turns inside the wait below, so a timer in
        // the same loop can record their peaks. It starts before setStatus so as not to miss the
        // beginning.
        connect(&sampler, &QTimer::timeout, &sampler, [&] {
            mostBurst = std::max(mostBurst, host.orb->frame().burst);
            mostShake = std::max(mostShake, std::abs(host.orb->shakeOffset()));
        });
        sampler.start();
        host.orb->setStatus(to);
        QCOMPARE(host.orb->bursting(), burst);
        QCOMPARE(host.orb->shaking(), shake);
        // Where neither one-shot is expected this holds already. Otherwise it waits for the
        // running one to end.
        QTRY_VERIFY_WITH_TIMEOUT(!host.orb->bursting() && !host.orb->shaking(), 1500);
        sampler.stop();
        // The peaks show that the animation really reached what is drawn, not just that a flag was
        // set.
        QCOMPARE(mostBurst > 0, burst);
        QCOMPARE(mostShake > 0, shake);
        // Finished one-shots must return to exactly zero, or the orb would stay displaced or keep
        // a trace of the burst.
        QCOMPARE(host.orb->burstValue(), 0.0);
        QCOMPARE(host.orb->shakeOffset(), 0.0);
        QCOMPARE(host.orb->frame().burst, 0.0);
    }

    void shakeSwingsThreeTimesAndDiesAway()
    {
        // sin(6π s) × 10 × (1 − s): zero at the ends, first swing to the right.
        Host host(VpnStatus::connecting);
        qv::EnvironmentOverride env;
        // Full-length motion, so that the shake can be caught while it is still running.
        env->motionScale = 1.0;
        host.window.show();
        host.orb->setStatus(VpnStatus::error);
        QVERIFY(host.orb->shaking());
        // At s = 0 the formula gives 0 whatever the amplitude, so the check waits for a value
        // above it.
        QTRY_VERIFY_WITH_TIMEOUT(host.orb->shakeValue() > 0, 500);
        const qreal s = host.orb->shakeValue();
        // Both values are read without processing events in between, so they belong to the same s.
        // For s = 1/12 the sine is 1 and the offset is 10 × 11/12, about 9.17.
        QVERIFY(std::abs(host.orb->shakeOffset() - std::sin(6 * std::numbers::pi * s) * 10 * (1 - s)) < 1e-9);
        QVERIFY(std::abs(host.orb->shakeOffset()) <= 10);
    }

    void accentColourPerStatus_data()
    {
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<QColor>("accent");
        // Off and connecting share an accent, so going from one to the other has no accent change
        // to show.
        QTest::newRow("off") << VpnStatus::off << brand;
        QTest::newRow("connecting") << VpnStatus::connecting << brand;
        QTest::newRow("on") << VpnStatus::on << okGreen;
        QTest::newRow("error") << VpnStatus::error << badRed;
    }
    void accentColourPerStatus()
    {
        QFETCH(VpnStatus, status);
        QFETCH(QColor, accent);
        // First appearance: the target colour at once.
        Host first(status);
        first.window.show();
        // accentColor is the target for the status and paintedColor is what is shown now. On first
        // appearance they agree.
        QCOMPARE(first.orb->accentColor(), accent);
        QCOMPARE(first.orb->paintedColor(), accent);
        QVERIFY(!first.orb->colorChanging());

        // A change moves there from the colour shown.
        Host host(status == VpnStatus::on ? VpnStatus::error : VpnStatus::on);
        host.window.show();
        const QColor before = host.orb->paintedColor();
        // The Host above starts as error for the on row and as on for the others, so this call
        // does change the accent.
        host.orb->setStatus(status);
        QVERIFY(host.orb->colorChanging());
        // Read before any event is processed: the change must begin at the colour on screen,
        // without a jump.
        QCOMPARE(host.orb->paintedColor(), before);
        QTRY_VERIFY_WITH_TIMEOUT(!host.orb->colorChanging(), 1500);
        QCOMPARE(host.orb->paintedColor(), accent);
        QCOMPARE(host.orb->frame().color, accent);
    }

    void failureTurnsTheSphereRedAtOnceAndTheGlowOverTime()
    {
        qv::EnvironmentOverride env;
        // Set before the change of status, because the last check needs the accent to be still
        // closer to brand than to red when it is read.
        env->motionScale = 1.0;
        Host host(VpnStatus::connecting);
        host.window.show();
        host.orb->setStatus(VpnStatus::error);
        QVERIFY(host.orb->shaking());
        // The sphere takes the failure colours at once (its centre is drawn now,
        // whatever the shake): red dominates.
        const QImage shot = host.window.grab().toImage();
        // The sample lies 63 below the centre, clear of the icon, which reaches 31.5 (half of 0.3
        // × 210). A sphere of radius 105 is 84 wide to either side there, so a shake of at most 10
        // cannot move it off the point. The factor turns window coordinates into image pixels.
        const QPointF at = QPointF(host.centreInWindow() + QPoint(0, int(0.6 * 105))) * shot.devicePixelRatio();
        const QColor centre = shot.pixelColor(at.toPoint());
        QVERIFY2(centre.red() > centre.blue() && centre.red() > centre.green(), qPrintable(centre.name()));
        // The accent is still near brand and on its way to red.
        QVERIFY(host.orb->colorChanging());
        QVERIFY(hueDistance(host.orb->paintedColor(), brand) < hueDistance(host.orb->paintedColor(), badRed));
    }

    void tapAndActivationKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("taps");
        // Key 0 stands for a mouse click in the middle of the orb; other values are sent as key
        // presses.
        QTest::newRow("click") << 0 << 1;
        QTest::newRow("Enter") << int(Qt::Key_Return) << 1;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << 1;
        QTest::newRow("Space") << int(Qt::Key_Space) << 1;
        QTest::newRow("remote Select") << int(Qt::Key_Select) << 1;
        // A key that does not activate: it must leave the tap count at 0.
        QTest::newRow("letter") << int(Qt::Key_A) << 0;
    }
    void tapAndActivationKeys()
    {
        QFETCH(int, key);
        QFETCH(int, taps);
        Host host(VpnStatus::off);
        host.window.show();
        // Keyboard focus is given to widgets of the active window, so activation has to come
        // before the focus check.
        host.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        // The orb takes the keyboard focus when shown.
        QTRY_VERIFY_WITH_TIMEOUT(host.orb->hasFocus(), 1000);
        if (key == 0)
            QTest::mouseClick(host.orb, Qt::LeftButton, {}, host.orb->rect().center());
        else
            QTest::keyClick(host.orb, Qt::Key(key));
        QCOMPARE(host.taps, taps);
    }

    void withoutATapItIsInert()
    {
        Host host(VpnStatus::off, 210, false);
        host.window.show();
        QVERIFY(!host.orb->tappable());
        QCOMPARE(host.orb->focusPolicy(), Qt::NoFocus);
        QTest::mouseClick(host.orb, Qt::LeftButton, {}, host.orb->rect().center());
        // keyClick delivers the event to the orb itself, so the key reaches it although it takes
        // no focus, and it still must do nothing.
        QTest::keyClick(host.orb, Qt::Key_Return);
        QCOMPARE(host.taps, 0);
    }

    void buttonLabelAndIconPerStatus_data()
    {
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("icon");
        // Icons travel as int, so Icon needs no metatype of its own.
        QTest::newRow("off") << VpnStatus::off << QStringLiteral("Подключить VPN") << int(Icon::Power);
        QTest::newRow("connecting") << VpnStatus::connecting << QStringLiteral("Подключаемся") << int(Icon::Power);
        QTest::newRow("on") << VpnStatus::on << QStringLiteral("Отключить VPN") << int(Icon::Shield);
        // A failed orb offers to connect again: its label is the one for off, but its icon
        // differs.
        QTest::newRow("error") << VpnStatus::error << QStringLiteral("Подключить VPN") << int(Icon::Refresh);
    }
    void buttonLabelAndIconPerStatus()
    {
        QFETCH(VpnStatus, status);
        QFETCH(QString, label);
        QFETCH(int, icon);
        QCOMPARE(int(ConnectOrb::iconFor(status)), icon);
        // Starts from a status other than the row's, so that setStatus is a real change. Both
        // possible starts, off and connecting, show the Power icon, and the cross-fade check below
        // rests on that.
        Host host(status == VpnStatus::connecting ? VpnStatus::off : VpnStatus::connecting);
        host.window.show();
        host.orb->setStatus(status);
        // Reads the orb as a screen reader would, through the accessibility tree, after the change
        // of status.
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(host.orb);
        QVERIFY(node);
        QCOMPARE(node->role(), QAccessible::Button);
        QCOMPARE(node->text(QAccessible::Name), label);
        // A changed icon cross-fades; the same one does not.
        QCOMPARE(host.orb->iconChanging(), ConnectOrb::iconFor(status) != Icon::Power);
        QTRY_VERIFY_WITH_TIMEOUT(!host.orb->iconChanging(), 1500);
    }

    void ringsAndArcWhileConnecting()
    {
        // The arc's leading end shows the head colour; the tail fades out.
        OrbLayer layer;
        const qreal R = 100;
        QImage img(400, 400, QImage::Format_ARGB32_Premultiplied);
        img.fill(bg);
        QPainter p(&img);
        // Time 0, no burst, radius R. The layer is painted straight onto an image, so neither a
        // window nor the clock plays a part.
        OrbFrame f{0.0, VpnStatus::connecting, brand, 0, R};
        layer.paint(p, QPointF(200, 200), f, 1.0);
        p.end();
        // Phase 0: the arc starts at 3 o'clock and runs 126° clockwise.
        const qreal ar = R + 10;
        // Samples a point on the arc's circle of radius 110. Image y grows downwards, so growing
        // angles run clockwise: 90 gives (200, 310), the lowest point.
        const auto at = [&](double deg) {
            const double rad = deg * std::numbers::pi / 180;
            return img.pixelColor(int(std::lround(200 + ar * std::cos(rad))),
                                  int(std::lround(200 + ar * std::sin(rad))));
        };
        // Two degrees short of the end at 126°, which is pixel (138, 291).
        const QColor head = at(124);
        QVERIFY2(hueDistance(head, focusRing) < 0.35, qPrintable(head.name()));
        // Halfway along the 126° arc.
        const QColor mid = at(63);
        QVERIFY2(mid.blue() > mid.green(), qPrintable(mid.name()));
        const QColor tail = at(3);
        // Before the start of the arc but at the same radius, so it shows the backdrop that the
        // faded tail should nearly match.
        const QColor outside = at(-40);
        QVERIFY2(hueDistance(tail, outside) < 0.25, qPrintable(tail.name() + outside.name()));

        // Off: no arc.
        QImage idle(400, 400, QImage::Format_ARGB32_Premultiplied);
        idle.fill(bg);
        QPainter q(&idle);
        layer.paint(q, QPointF(200, 200), OrbFrame{0.0, VpnStatus::off, brand, 0, R}, 1.0);
        q.end();
        // 2.16 radians is about 123.8°, within a pixel of the head sampled above. With the arc
        // that spot lies within 0.35 of focusRing; without it the distance must exceed 0.8.
        const QColor noArc =
            idle.pixelColor(int(std::lround(200 + ar * std::cos(2.16))), int(std::lround(200 + ar * std::sin(2.16))));
        QVERIFY2(hueDistance(noArc, focusRing) > 0.8, qPrintable(noArc.name()));
    }

    // The orb on screen, its icon kept with the sphere, looks as the layer
    // and the icon drawn one over the other on the same backdrop.
    void shownOrbMatchesItsLayersDrawnInTurn_data()
    {
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<qreal>("size");
        QTest::newRow("off 210") << VpnStatus::off << qreal(210);
        QTest::newRow("connecting 210") << VpnStatus::connecting << qreal(210);
        QTest::newRow("on 170") << VpnStatus::on << qreal(170);
        QTest::newRow("error 440") << VpnStatus::error << qreal(440);
    }

    void shownOrbMatchesItsLayersDrawnInTurn()
    {
        QFETCH(VpnStatus, status);
        QFETCH(qreal, size);
        qv::EnvironmentOverride env;
        env->reducedMotion = true; // the clock stands at 0
        Host host(status, size);
        host.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        // A shown orb takes the focus and grows, while the picture built below is drawn at scale
        // 1. The focus has to go and the scale settle before the grab.
        host.orb->clearFocus();
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(host.orb->scale() - 1.0) < 1e-9, 1000);
        const QImage shot = host.window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);

        // At the screen's scale (the suite also runs at 1.5× and 2×).
        const qreal dpr = shot.devicePixelRatio();
        QImage drawn(shot.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(dpr);
        // The window's corner pixel gives the plain backdrop, so both pictures start from the same
        // colour.
        drawn.fill(shot.pixel(0, 0));
        {
            // The block ends the painter before the pixels of drawn are read.
            QPainter p(&drawn);
            p.setRenderHint(QPainter::Antialiasing);
            // Half the width and height, not rect().center(): that one is in whole pixels and
            // gives 104 instead of 105 for a width of 210, which would shift the whole picture.
            const QPointF c = QPointF(host.orb->mapTo(&host.window, QPoint(0, 0))) +
                              QPointF(host.orb->width() / 2.0, host.orb->height() / 2.0);
            OrbLayer layer;
            layer.paint(p, c, host.orb->frame(), dpr);
            // The icon's square is 0.3 of the orb's size: 63 for 210, 132 for 440.
            const qreal side = 0.3 * size;
            paintIcon(p, ConnectOrb::iconFor(status), QRectF(c.x() - side / 2, c.y() - side / 2, side, side), white);
        }
        int most = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                // Keeps the largest difference in any one colour channel. Up to 2 levels of 255
                // are allowed, since blending in a different order rounds differently.
                const QRgb u = shot.pixel(x, y), v = drawn.pixel(x, y);
                most = std::max({most, std::abs(qRed(u) - qRed(v)), std::abs(qGreen(u) - qGreen(v)),
                                 std::abs(qBlue(u) - qBlue(v))});
            }
        QVERIFY2(most <= 2, qPrintable(QString::number(most)));
    }

    // On a window's picture the orb is composed straight onto it, over the
    // part being repainted only; on a surface it cannot compose onto it goes
    // through a picture of its own. Both show the same orb.
    void repaintWritesOnlyItsPart_data()
    {
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<QRect>("part");
        // The orb's centre is near (273, 273), so this part runs from outside the sphere into it.
        // Its odd width and height put edges between device pixels at 1.5×: 97 × 1.5 = 145.5.
        QTest::newRow("connecting, a corner of the rings and arc") << VpnStatus::connecting << QRect(150, 140, 97, 83);
        QTest::newRow("connecting, across the sphere") << VpnStatus::connecting << QRect(200, 255, 160, 31);
        QTest::newRow("error, whole window") << VpnStatus::error << QRect(0, 0, 546, 546);
    }
    void repaintWritesOnlyItsPart()
    {
        QFETCH(VpnStatus, status);
        QFETCH(QRect, part);
        qv::EnvironmentOverride env;
        env->reducedMotion = true; // the clock stands at 0
        Host host(status);
        host.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        host.orb->clearFocus();
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(host.orb->scale() - 1.0) < 1e-9, 1000);
        const qreal dpr = host.window.devicePixelRatioF();
        // Marks the pixels that a repaint did not write.
        const QRgb untouched = qRgb(255, 0, 255);
        // Renders the given region of the window at its own place on a marked image the size of
        // the whole window. The format picks the way the orb composes itself.
        const auto shoot = [&](QImage::Format format, const QRegion &region) {
            QImage shot(host.window.size() * dpr, format);
            shot.setDevicePixelRatio(dpr);
            shot.fill(untouched);
            // (the part's top-left is put at the offset given)
            host.window.render(&shot, region.boundingRect().topLeft(), region);
            // One common format with full alpha, so pixels from all three shots can be compared as
            // whole values, and with the marker too.
            return shot.convertToFormat(QImage::Format_RGB32);
        };
        const QImage whole = shoot(QImage::Format_ARGB32_Premultiplied, QRect(QPoint(0, 0), host.window.size()));
        const QImage shot = shoot(QImage::Format_ARGB32_Premultiplied, part);
        // Not premultiplied: the orb draws through its own picture.
        const QImage apart = shoot(QImage::Format_ARGB32, QRect(QPoint(0, 0), host.window.size()));

        // The part in device pixels; at a fractional scale its edge pixels
        // may fall either side.
        const QRectF exact(QPointF(part.topLeft()) * dpr, QSizeF(part.size()) * dpr);
        const QRect repainted = exact.toAlignedRect();
        // The pixels that must be repainted whatever the rounding. For the first row at 1.5×, the
        // part covers columns 225 to 370 and this covers 227 to 368; the band between them may be
        // painted or left alone.
        const QRect surely = QRectF(exact.adjusted(1, 1, -1, -1)).toAlignedRect().adjusted(1, 1, -1, -1);
        const auto levels = [](QRgb a, QRgb b) {
            return std::max(
                {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        };
        int wrong = 0, most = 0;
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                // Inside the part a partial repaint must equal the full one exactly, outside it
                // the marker must survive. An edge pixel may also still be the marker.
                const QRgb want = repainted.contains(x, y) ? whole.pixel(x, y) : untouched;
                const bool edge = repainted.contains(x, y) && !surely.contains(x, y);
                // The count goes up last in the condition, so just true mismatches are counted,
                // and the first three are printed.
                if (shot.pixel(x, y) != want && !(edge && shot.pixel(x, y) == untouched) && ++wrong <= 3)
                    qWarning("pixel (%d, %d): %08x, not %08x", x, y, shot.pixel(x, y), want);
                if (repainted.contains(x, y))
                    colours.insert(want);
                // Taken over the whole window: the two ways of composing may differ by up to 3
                // levels per channel.
                most = std::max(most, levels(whole.pixel(x, y), apart.pixel(x, y)));
            }
        QCOMPARE(wrong, 0);
        QVERIFY2(most <= 3, qPrintable(QString::number(most)));
        // The part shows the orb, not only the window under it.
        QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));
    }

    void keptImagesAreReusedBetweenFrames()
    {
        // The layer keeps its glow and sphere images between calls and counts how often it draws
        // them anew. The pixels of img are not read here.
        OrbLayer layer;
        QImage img(330, 330, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        // Thirty frames that differ in time alone must share one glow and one sphere image, or
        // each animation frame would pay for drawing them again.
        for (int i = 0; i < 30; ++i)
            layer.paint(p, QPointF(165, 165), OrbFrame{i / 30.0, VpnStatus::connecting, brand, 0, 105}, 1.0);
        QCOMPARE(layer.glowRenders(), 1);
        QCOMPARE(layer.sphereRenders(), 1);
        // A new status and accent make both images stale, so each is drawn once more.
        layer.paint(p, QPointF(165, 165), OrbFrame{0.5, VpnStatus::on, okGreen, 0.3, 105}, 1.0);
        QCOMPARE(layer.glowRenders(), 2);
        QCOMPARE(layer.sphereRenders(), 2);
    }
};

// Supplies main() for the test program. The .moc include after it is needed because a class with
// Q_OBJECT is defined in a source file.
QTEST_MAIN(TestOrb)
#include "test_connect_orb.moc"
