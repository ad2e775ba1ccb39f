#include "base/frame_clock.h"
#include "support/test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtTest>

using namespace qvtest;
using Lifecycle = qv::AppActivity::Lifecycle;

class TestFrameClock : public QObject {
    Q_OBJECT

    qv::AppActivity &activity() { return qv::AppActivity::instance(); }

private slots:
    void init()
    {
        _timings = std::make_unique<ShortTimings>();
        _timings->t.restAfter = 400ms;
        activity().didChangeAppLifecycleState(Lifecycle::Resumed);
        while (activity().holds() > 0)
            activity().release();
        activity().poke();
    }
    void cleanup() { _timings.reset(); }

    void ticksAtFpsWithRunningTime()
    {
        qv::FrameClock clock(20);
        QObject listener;
        QList<double> values;
        clock.addListener(&listener, [&] { values << clock.value(); });
        QVERIFY(clock.running());
        QTRY_VERIFY_WITH_TIMEOUT(values.size() >= 4, 2000);
        // About 1/20 s apart, increasing.
        for (int i = 1; i < values.size(); ++i) {
            const double step = values[i] - values[i - 1];
            QVERIFY2(step > 0.02 && step < 0.2, qPrintable(QString::number(step)));
        }
    }

    void slowClocksTickTogether()
    {
        // Rates that divide each other share their ticks, so a window with a
        // 12-fps backdrop and 24-fps emoji repaints 24 times a second, not 36.
        qv::FrameClock slow(12), fast(24);
        QObject ls, lf;
        int turn = 0; // bumped by the event loop between firings
        QTimer turns;
        connect(&turns, &QTimer::timeout, this, [&] { ++turn; });
        turns.start(0);
        QList<int> slowTurns, fastTurns;
        activity().hold();
        slow.addListener(&ls, [&] { slowTurns << turn; });
        fast.addListener(&lf, [&] { fastTurns << turn; });
        QTRY_VERIFY_WITH_TIMEOUT(slowTurns.size() >= 4, 5000);
        activity().release();
        for (int t : std::as_const(slowTurns))
            QVERIFY2(fastTurns.contains(t), "a 12-fps tick without a 24-fps tick in the same firing");
        QVERIFY(fastTurns.size() >= 2 * slowTurns.size() - 2);
    }

    void restsAfterIdleAndResumesFromSameValue()
    {
        qv::FrameClock a(20), b(12);
        QObject la, lb;
        int ticksA = 0;
        a.addListener(&la, [&] { ++ticksA; });
        b.addListener(&lb, [] {});
        QTRY_VERIFY_WITH_TIMEOUT(!activity().awake(), 3000);
        QVERIFY(!a.running());
        QVERIFY(!b.running()); // one rest stops every clock
        const double stopped = a.value();
        const int ticks = ticksA;
        spin(150ms);
        QCOMPARE(ticksA, ticks);
        QCOMPARE(a.value(), stopped);

        activity().poke(); // a mouse move
        QVERIFY(a.running() && b.running());
        QTRY_VERIFY_WITH_TIMEOUT(ticksA > ticks, 1000);
        // Running time: no jump over the rest.
        QVERIFY(a.value() - stopped < 0.2);
    }

    void holdKeepsAwake()
    {
        qv::FrameClock clock(20);
        QObject l;
        clock.addListener(&l, [] {});
        activity().hold();
        spin(700ms); // past the shortened idle threshold
        QVERIFY(activity().awake());
        QVERIFY(clock.running());
        activity().release();
        QVERIFY(!activity().shouldRest()); // the idle period starts from zero
        QTRY_VERIFY_WITH_TIMEOUT(!clock.running(), 3000);
        // An unmatched release leaves the count at zero and pokes.
        activity().release();
        QCOMPARE(activity().holds(), 0);
        QVERIFY(activity().awake());
    }

    void fpsSwitchesTickSource()
    {
        qv::FrameClock clock(20);
        QObject l;
        clock.addListener(&l, [] {});
        QCOMPARE(qv::FrameScheduler::instance().pending(), 0);
        clock.setFps(60);
        QCOMPARE(qv::FrameScheduler::instance().pending(), 1); // per-frame now
        int ticks = 0;
        connect(&clock, &qv::FrameClock::ticked, this, [&] { ++ticks; });
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 1000);
        clock.setFps(20);
        QCOMPARE(qv::FrameScheduler::instance().pending(), 0);
        ticks = 0;
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 2, 1000);
    }

    // A window's update requests come every 5 ms where nothing paces them to
    // the display (as here, offscreen): an animation asking for every frame
    // still steps no faster than the screen refreshes.
    void framesKeepToTheScreensRate()
    {
        QWidget window;
        window.resize(200, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const qreal hz = window.windowHandle()->screen()->refreshRate();
        qv::FrameScheduler::instance().setWindow(window.windowHandle());
        int frames = 0;
        QElapsedTimer clock;
        std::function<void()> step = [&] {
            ++frames;
            window.update(); // a frame that paints, as an animation's does
            if (clock.elapsed() < 500)
                qv::FrameScheduler::instance().request(step);
        };
        clock.start();
        qv::FrameScheduler::instance().request(step);
        QTRY_VERIFY_WITH_TIMEOUT(clock.elapsed() > 600, 2000);
        qv::FrameScheduler::instance().setWindow(nullptr);
        // Without the pacing about fifty frames ran in that half second.
        QVERIFY2(frames <= int(0.5 * hz) + 3, qPrintable(QString::number(frames)));
        QVERIFY2(frames >= 5, qPrintable(QString::number(frames)));
    }

    // The last pending callback cancelled while its frame waits for its time
    // (the window's update came too soon after the last frame), as a typing
    // indicator going away does: a callback asked for next still runs.
    void cancelWhileHeldBackLosesNoLaterFrame()
    {
        QWidget window;
        window.resize(200, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto &scheduler = qv::FrameScheduler::instance();
        scheduler.setWindow(window.windowHandle());
        const auto unfollow = qScopeGuard([&] { scheduler.setWindow(nullptr); });
        // Sees the window's update requests before the scheduler does and
        // acts right after it has.
        struct Watch : QObject {
            std::function<void()> onUpdate;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::UpdateRequest && onUpdate)
                    QTimer::singleShot(0, this, std::exchange(onUpdate, nullptr));
                return false;
            }
        } watch;
        window.windowHandle()->installEventFilter(&watch);
        // The update request for the second frame comes a few milliseconds
        // after the first frame: too soon, so that frame waits for its time.
        // Meanwhile its callback is cancelled and another is asked for. (A
        // loaded machine may deliver the request late, when nothing waits:
        // then the round is tried again.)
        int heldBack = 0;
        for (int round = 0; round < 10 && heldBack < 2; ++round) {
            bool first = false, held = false, next = false;
            int heldId = 0;
            scheduler.request([&] {
                first = true;
                heldId = scheduler.request([&] { held = true; });
                watch.onUpdate = [&] {
                    scheduler.cancel(heldId);
                    scheduler.request([&] { next = true; });
                };
            });
            QTRY_VERIFY_WITH_TIMEOUT(first, 1000);
            QTRY_VERIFY_WITH_TIMEOUT(next, 1000);
            watch.onUpdate = nullptr;
            if (!held)
                ++heldBack;
        }
        if (heldBack == 0)
            QSKIP("no update request came early enough to hold a frame back");
    }

    // A callback cancelled, or a clock destroyed, by an earlier callback of
    // the same frame is not called.
    void cancelledInTheSameFrameIsNotCalled()
    {
        auto &scheduler = qv::FrameScheduler::instance();
        int later = 0;
        bool laterCalled = false, clockTicked = false, frameDone = false;
        auto *clock = new QPointer<qv::FrameClock>;
        scheduler.request([&] {
            scheduler.cancel(later);
            delete clock->data();
        });
        later = scheduler.request([&] { laterCalled = true; });
        QObject listener;
        *clock = new qv::FrameClock(60);
        (*clock)->addListener(&listener, [&] { clockTicked = true; });
        scheduler.request([&] { frameDone = true; });
        QTRY_VERIFY_WITH_TIMEOUT(frameDone, 1000);
        QVERIFY(!laterCalled);
        QVERIFY(!clockTicked);
        QVERIFY(clock->isNull());
        delete clock;
    }

    void enabledAndListenersGateTheClock()
    {
        qv::FrameClock clock(20);
        QVERIFY(!clock.running()); // no listener
        {
            QObject l;
            clock.addListener(&l, [] {});
            QVERIFY(clock.running());
            clock.setEnabled(false);
            QVERIFY(!clock.running());
            activity().didChangeAppLifecycleState(Lifecycle::Hidden);
            clock.setEnabled(true);
            QVERIFY(!clock.running()); // still in the background
            activity().didChangeAppLifecycleState(Lifecycle::Resumed);
            QVERIFY(clock.running());
        } // the listener is destroyed: removed, clock stops
        QVERIFY(!clock.running());
        QObject again;
        clock.addListener(&again, [] {});
        QVERIFY(clock.running());
        clock.removeListener(&again);
        QVERIFY(!clock.running());
    }

    void lifecycle_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("active");
        QTest::newRow("resumed") << int(Lifecycle::Resumed) << true;
        QTest::newRow("inactive keeps animating") << int(Lifecycle::Inactive) << true;
        QTest::newRow("hidden") << int(Lifecycle::Hidden) << false;
        QTest::newRow("paused") << int(Lifecycle::Paused) << false;
        QTest::newRow("detached") << int(Lifecycle::Detached) << false;
    }
    void lifecycle()
    {
        QFETCH(int, state);
        QFETCH(bool, active);
        qv::FrameClock clock(12);
        QObject l;
        clock.addListener(&l, [] {});
        activity().didChangeAppLifecycleState(Lifecycle(state));
        QCOMPARE(activity().active(), active);
        QCOMPARE(clock.running(), active);
    }

    // Hiding the main window to the tray or minimising it counts as the background.
    void mainWindowHiddenOrMinimised()
    {
        QWidget window;
        window.show();
        activity().watchWindow(&window);
        QVERIFY(activity().active());
        window.hide();
        QVERIFY(!activity().active());
        window.show();
        QVERIFY(activity().active());
        window.showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(!activity().active(), 1000);
        window.showNormal();
        QTRY_VERIFY_WITH_TIMEOUT(activity().active(), 1000);
        activity().watchWindow(nullptr);
    }

private:
    std::unique_ptr<ShortTimings> _timings;
};

QTEST_MAIN(TestFrameClock)
#include "test_frame_clock.moc"
