// The app frame end to end against the stand-in service: which screen the
// window shows from a start, how it switches, and the start screens' own
// rules (sizes, focus, reduced motion, waking on a key).

#include "base/async.h"
#include "base/environment.h"
#include "base/frame_clock.h"
#include "platform/build_config.h"
#include "platform/platform.h"
#include "state/app_state.h"
#include "state/token_store.h"
#include "support/fake_engine.h"
#include "support/host_path.h"
#include "support/test_support.h"
#include "ui/root.h"
#include "ui/screens/orbit_hero.h"
#include "ui/screens/start.h"
#include "ui/widgets/aurora.h"
#include "ui/widgets/button.h"
#include "ui/widgets/emoji.h"
#include "ui/widgets/reveal.h"

#include <QCoroTimer>
#include <QLineEdit>
#include <QtTest>
#include <algorithm>

using namespace qvtest;
using qv::AppState;
using qv::Root;

namespace {

// A keychain that answers after a short while, as the system's does (a
// round trip to its service), so the start-up has a moment of splash even
// with nothing saved.
class SlowKeychain final : public qv::SecureStorage {
public:
    // A missing key and a key saved with an empty string give the same answer, nullopt. The key is
    // taken by value because the coroutine is suspended before it uses it; a reference could
    // outlive the caller's string.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(150));
        // The lookup comes after the sleep, so a value written or removed while a read is waiting
        // is already seen by that read.
        const auto value = memory.values.value(key);
        co_return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    }
    // Only reads are slow. Writing and removing finish without suspending, so saving a sign-in
    // before a start costs no waiting.
    QCoro::Task<> write(QString key, QString value) override
    {
        memory.values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        memory.values.remove(key);
        co_return;
    }
    // Used as a plain map through its values member. Each App makes a new SlowKeychain, so no
    // sign-in passes from one test to the next.
    qv::MemorySecureStorage memory;
};

// One run of the app: its own preferences and keychain, the stand-in
// service, the real window.
struct App {
    qv::EnvironmentOverride env; // first made, last restored
    TempPlatform platform{TempPlatform::Keychain::Memory};
    ShortTimings timings;
    // Declared before the state and the window, and so still there when ~App takes those down.
    DevServer server;
    // Null until start() is called, as are the scope and the window. A test saves what it needs
    // and sets its screen factories before that call.
    std::unique_ptr<AppState> state;
    std::unique_ptr<qv::AppScope> scope;
    std::unique_ptr<qv::QuorvelApp> window;

    // Makes the surroundings only: service, origin, lifecycle and keychain. The app itself is
    // built in start(), which leaves the test room to prepare saved data or change timings in
    // between.
    App()
    {
        if (!server.start())
            qFatal("the stand-in service did not start");
        // Set before any AppState exists, so the state never sees another origin.
        env->backendOrigin = server.origin();
        // AppActivity is one object for the whole process, so each run sets the lifecycle itself
        // instead of relying on what the previous test left.
        qv::AppActivity::instance().didChangeAppLifecycleState(qv::AppActivity::Lifecycle::Resumed);
        platform.services.secureStorage = std::make_shared<SlowKeychain>();
    }
    // Takes the app down in the reverse of the order start() built it: the window, then the scope
    // that refers to the state, then the state. The screen factories are static and may capture a
    // test's locals, so they are cleared once the window is gone and the next test gets the usual
    // screens.
    ~App()
    {
        window.reset();
        scope.reset();
        state.reset();
        Root::clearScreenFactories();
    }

    // Asks the service for a new session of the demo account and returns its token. Nothing is
    // saved here: the caller passes the token to saveSignIn(), or revokes it first.
    QString session()
    {
        const auto [status, body] = server.request("POST", "/dev/session", QByteArray("{\"account\":\"demo\"}"));
        if (status != 200)
            qFatal("no session: %d", status);
        return QString::fromStdString(qv::Json::parse(body.toStdString())["token"].get<std::string>());
    }
    // Call it before start(), so that the sign-in is in place when init() runs. The write is run
    // to its end here, not left pending.
    void saveSignIn(const QString &token) { QVERIFY(run(qv::TokenStore::write(token)).ok()); }
    void saveOnboarded()
    {
        // The same key that the first-start test reads back. The flush is waited for, so the value
        // is stored before the app starts.
        qv::preferences().setBoolean(QStringLiteral("onboarded"), true);
        QVERIFY(run(qv::preferences().flush()).ok());
    }

    // The entry sequence of the program, with a stand-in engine.
    void start(QSize size = {1280, 800})
    {
        // The state must exist before the scope that publishes it, and the scope before the
        // window, which is given no state of its own.
        state = std::make_unique<AppState>(std::make_unique<FakeEngine>());
        scope = std::make_unique<qv::AppScope>(*state);
        // Not waited for: init() is still under way when the window is made, which is what lets
        // the splash be the first screen.
        qv::spawn(state->init());
        window = std::make_unique<qv::QuorvelApp>();
        window->resize(size);
        window->show();
        // Keyboard focus and key events go to the active window, and many tests here depend on
        // both. If activation fails there is only a warning, and the test then stops at its own
        // focus check.
        QApplication::setActiveWindow(window.get());
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("the window did not become active");
    }
    // Valid only after start(), since it goes through the window.
    Root *root() const { return window->root(); }
};

} // namespace

// Each private slot is one test, and a slot ending in _data supplies the rows for the test of the
// same name. Tests that make an App run the whole entry sequence with the service; the others
// build a single screen or widget directly, with a TempPlatform where preferences or a state are
// needed. State shared by the process (environment, activity, screen factories) is set by the test
// that needs it.
class TestStart : public QObject {
    Q_OBJECT
    // Motion settings for the whole test, restored after it however it ends.
    std::optional<qv::EnvironmentOverride> motion;

private slots:
    // Runs once before the tests, so the directory is known before any screen asks for an emoji.
    void initTestCase() { qv::EmojiCompositions::instance().setDirectory(QStringLiteral(QV_ASSETS_DIR "/emoji")); }
    void cleanup() { motion.reset(); }
    void cleanupTestCase()
    {
        // A slow keychain read may still be sleeping (150 ms).
        spin(300ms);
    }

    void firstStartSplashOnboardingThenSignIn()
    {
        App app;
        app.start();
        // Read from the history, not from currentKey(): waiting for the window to become active
        // runs the event loop, and the splash may already have given way. value(0) yields an empty
        // string for an empty list, so a missing entry fails the comparison instead of crashing.
        QCOMPARE(app.root()->history().value(0), Root::kSplash);
        QTRY_COMPARE(app.root()->currentKey(), Root::kOnboarding);
        auto *onb = qobject_cast<qv::OnboardingScreen *>(app.root()->currentScreen());
        QVERIFY(onb);
        QTRY_VERIFY(onb->startButton()->hasFocus());
        QTRY_VERIFY(!app.root()->switching());
        // The focus shows: its ring is drawn as on the sign-in's first button.
        QTRY_VERIFY(onb->startButton()->focused());
        onb->startButton()->activate();
        // No waiting here: the route has to change within activate() itself.
        QCOMPARE(app.root()->currentKey(), Root::kLogin);
        QVERIFY(app.state->onboarded());
        // The exact list also rules out a screen shown twice or a detour on the way.
        QCOMPARE(app.root()->history(), (QStringList{Root::kSplash, Root::kOnboarding, Root::kLogin}));
        // The choice is kept for the next start.
        app.platform.reopenPreferences();
        // The optional keeps a missing key apart from a stored false; either one fails here.
        QCOMPARE(qv::preferences().boolean(QStringLiteral("onboarded")), std::optional<bool>(true));
    }

    void savedSignInAndOnboardedGoesStraightToShell()
    {
        App app;
        app.saveSignIn(app.session());
        app.saveOnboarded();
        // A QPointer turns null if the widget is deleted, so the later check shows that the shell
        // was built and is still alive.
        QPointer<QWidget> built;
        // A plain widget takes the shell's place, so the test covers the routing and not the
        // shell's content. It is set before start(), because the screen is built as soon as the
        // route is known.
        Root::setScreenFactory(Root::kShell, [&built](AppState &state) -> QWidget * {
            auto *w = new QWidget;
            w->setObjectName(QStringLiteral("shell-under-test"));
            // Recorded at the moment of building: the sign-in must already be known when the shell
            // is made, not only afterwards.
            w->setProperty("signedIn", state.loggedIn());
            built = w;
            return w;
        });
        app.start();
        QTRY_COMPARE(app.root()->currentKey(), Root::kShell);
        QCOMPARE(app.root()->history(), (QStringList{Root::kSplash, Root::kShell}));
        QVERIFY(app.state->me());
        QVERIFY(built);
        QCOMPARE(app.root()->currentScreen(), built.data());
        QVERIFY(built->property("signedIn").toBool());
    }

    void revokedSignInLandsOnSignInWithNotice()
    {
        App app;
        const QString token = app.session();
        // The session is real but revoked before the app starts, so the app finds a saved token
        // that the service then refuses.
        app.server.request("POST", "/dev/revoke", QByteArray("{\"token\":\"") + token.toUtf8() + "\"}");
        app.saveSignIn(token);
        app.saveOnboarded();
        app.start();
        QTRY_COMPARE(app.root()->currentKey(), Root::kLogin);
        // The notice has its own wait, as it need not arrive together with the sign-in screen.
        QTRY_COMPARE_WITH_TIMEOUT(app.state->signedOutNotice(), std::optional<QString>(AppState::kNotice), 2000);
        // Gives a late route change time to happen, so that the exact history below would show it.
        spin(100ms);
        QCOMPARE(app.root()->history(), (QStringList{Root::kSplash, Root::kLogin}));
        QVERIFY(!app.state->loggedIn());
    }

    void savedSignInNotOnboardedGoesOnboardingThenShell()
    {
        App app;
        app.saveSignIn(app.session());
        app.start();
        QTRY_COMPARE(app.root()->currentKey(), Root::kOnboarding);
        // Being signed in does not skip onboarding: the sign-in is known here, and only the start
        // button leads on, this time to the shell instead of the sign-in screen.
        QVERIFY(app.state->loggedIn());
        auto *onb = qobject_cast<qv::OnboardingScreen *>(app.root()->currentScreen());
        QTRY_VERIFY(onb->startButton()->hasFocus());
        // Sent to the native window and not to the button, so the key travels through the window's
        // focus handling as a real one does.
        QTest::keyClick(app.window->windowHandle(), Qt::Key_Return);
        QCOMPARE(app.root()->currentKey(), Root::kShell);
        QCOMPARE(app.root()->history(), (QStringList{Root::kSplash, Root::kOnboarding, Root::kShell}));
    }

    void startByKey_data()
    {
        // The key and modifiers travel as plain ints and are cast back to the Qt types in the
        // test.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
        // Qt marks keys of the numeric pad with KeypadModifier, so this row checks that the
        // modifier does not stop the press.
        QTest::newRow("numpad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
        QTest::newRow("Select") << int(Qt::Key_Select) << int(Qt::NoModifier);
    }
    void startByKey()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        App app;
        app.start();
        QTRY_COMPARE(app.root()->currentKey(), Root::kOnboarding);
        auto *onb = qobject_cast<qv::OnboardingScreen *>(app.root()->currentScreen());
        // The key goes to whatever has the focus, so sending it earlier could miss the button.
        QTRY_VERIFY(onb->startButton()->hasFocus());
        QTest::keyClick(app.window->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(app.state->onboarded());
        QCOMPARE(app.root()->currentKey(), Root::kLogin);
    }

    void keyWakesRestingAnimationsAndReachesControl()
    {
        App app;
        // The test puts the app to rest itself; the idle rule must not do it
        // first on a loaded machine (building a screen can take longer than
        // the short idle period).
        app.timings.t.restAfter = 1h;
        app.start();
        QTRY_COMPARE(app.root()->currentKey(), Root::kOnboarding);
        auto *onb = qobject_cast<qv::OnboardingScreen *>(app.root()->currentScreen());
        QTRY_VERIFY(onb->startButton()->hasFocus());
        QTRY_VERIFY(onb->clock()->running());
        // Put the app to rest as ten idle seconds would.
        qv::AppActivity::instance().setAwake(false);
        QVERIFY(!onb->clock()->running());
        // The first key wakes the clock and still reaches the control: Tab
        // moves the focus (nothing else takes it here), then Enter presses.
        QTest::keyClick(app.window->windowHandle(), Qt::Key_Shift);
        // Shift alone presses nothing and moves no focus, so this part checks waking by itself.
        QVERIFY(qv::AppActivity::instance().awake());
        QVERIFY(onb->clock()->running());
        // Back to rest, so that Return is itself the waking key. It must do both jobs: wake the
        // app and press the button.
        qv::AppActivity::instance().setAwake(false);
        QTest::keyClick(app.window->windowHandle(), Qt::Key_Return);
        QVERIFY(qv::AppActivity::instance().awake());
        QVERIFY(app.state->onboarded()); // the key reached "Начать"
    }

    void pointerAndWheelWake_data()
    {
        // The number selects the branch below: 0 moves, 1 presses and releases, anything else
        // turns the wheel.
        QTest::addColumn<int>("kind");
        QTest::newRow("move") << 0;
        QTest::newRow("press") << 1;
        QTest::newRow("wheel") << 2;
    }
    void pointerAndWheelWake()
    {
        QFETCH(int, kind);
        App app;
        app.start();
        QTRY_COMPARE(app.root()->currentKey(), Root::kOnboarding);
        // The switch is over before the app is put to rest, so the pointer meets a settled page.
        QTRY_VERIFY(!app.root()->switching());
        auto *onb = qobject_cast<qv::OnboardingScreen *>(app.root()->currentScreen());
        qv::AppActivity::instance().setAwake(false);
        QVERIFY(!onb->clock()->running());
        // The title and not the button: a click here may wake the app but must not finish
        // onboarding, which the last check confirms.
        QWidget *target = onb->title();
        const QPoint at = target->rect().center();
        if (kind == 0) {
            // Built by hand and sent straight to the title, so the test does not depend on where
            // the real cursor is.
            QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(target, &move);
        } else if (kind == 1) {
            QTest::mousePress(target, Qt::LeftButton, {}, at);
            QTest::mouseRelease(target, Qt::LeftButton, {}, at);
        } else {
            // The angle is in eighths of a degree: 120 is 15 degrees, one notch of a common wheel,
            // and the minus sign turns it towards the user. The pixel delta is left empty.
            QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &wheel);
        }
        QVERIFY(qv::AppActivity::instance().awake());
        QVERIFY(onb->clock()->running());
        QVERIFY(!app.state->onboarded());
    }

    void switchCrossFadesFor600ms()
    {
        App app;
        app.start();
        QTRY_COMPARE(app.root()->currentKey(), Root::kOnboarding);
        QTRY_VERIFY(!app.root()->switching());
        // The page has fully come in (its title and button light the picture).
        QTRY_VERIFY_WITH_TIMEOUT(std::ranges::all_of(app.root()->currentScreen()->findChildren<qv::Reveal *>(),
                                                     [](const qv::Reveal *r) { return r->value() == 1.0; }),
                                 5000);
        // Watches the old screen without owning it and turns null when it is deleted.
        QPointer<QWidget> outgoing = app.root()->currentScreen();
        // Started before the route changes, so the time measured covers the whole switch,
        // including the time it is held.
        QElapsedTimer t;
        t.start();
        qv::spawn(app.state->finishOnboarding()); // notifies before it saves
        QCOMPARE(app.root()->currentKey(), Root::kLogin);
        QVERIFY(app.root()->switching());
        // The outgoing screen is a picture now; the widget goes at once.
        QTRY_VERIFY(!outgoing);
        // Mid-way both screens show: the picture of the page going and the
        // holding view coming, over the page colour.
        // Held where both screens show about equally (the curve starts fast:
        // a tenth of the time), so a loaded machine cannot run past it.
        app.root()->holdSwitch(0.1);
        // This is the eased value, not the time: a tenth of the time must already give between 0.3
        // and 0.7.
        const qreal early = app.root()->switchValue();
        QVERIFY2(early > 0.3 && early < 0.7, qPrintable(QString::number(early)));
        // Samples every 16th pixel in both directions; an image of 1280 by 800 gives 80 × 50 =
        // 4000 samples. More than 20 of them must be brighter than grey 40, which an evenly dark
        // page would not reach.
        const QImage mid = app.root()->grab().toImage();
        int lit = 0;
        for (int y = 0; y < mid.height(); y += 16)
            for (int x = 0; x < mid.width(); x += 16)
                lit += qGray(mid.pixel(x, y)) > 40;
        QVERIFY2(lit > 20, qPrintable(QString::number(lit)));
        QVERIFY2(early < 1, qPrintable(QString::number(early)));
        app.root()->resumeSwitch();
        QTRY_VERIFY_WITH_TIMEOUT(!app.root()->switching(), 2000);
        // A lower bound only, set below the nominal 600 ms: it catches a switch that jumps to its
        // end, without demanding exact timing.
        QVERIFY2(t.elapsed() >= 450, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(app.root()->switchValue(), 1.0);
        // One screen left, and a rebuild of the same screen does not switch.
        QCOMPARE(app.root()->findChildren<qv::OnboardingScreen *>().size(), 0);
        QWidget *screen = app.root()->currentScreen();
        // Sets the mode to the value it already has, so the state stays the same. The screen must
        // then be the same object, not a new one of the same kind.
        QVERIFY(run(app.state->setSmartMode(app.state->smart())).ok()); // a notification that changes no route
        QVERIFY(!app.root()->switching());
        QCOMPARE(app.root()->currentScreen(), screen);
    }

    void onboardingSizes_data()
    {
        // Width and height are judged separately. In these rows the width decides the button
        // height and the column limit, while the hero and title sizes depend on both.
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("hero");
        QTest::addColumn<int>("title");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("maxWidth");
        QTest::newRow("wide short 1280x700") << QSize(1280, 700) << 130 << 32 << 72 << 720;
        QTest::newRow("narrow tall 600x900") << QSize(600, 900) << 170 << 26 << 56 << 520;
        QTest::newRow("wide tall 1920x1080") << QSize(1920, 1080) << 220 << 44 << 72 << 720;
        QTest::newRow("narrow short 600x700") << QSize(600, 700) << 120 << 22 << 56 << 520;
        // Exactly 900 by 760 expects the same sizes as the large window, so both limits belong to
        // the larger class.
        QTest::newRow("boundary 900x760") << QSize(900, 760) << 220 << 44 << 72 << 720;
    }
    void onboardingSizes()
    {
        QFETCH(QSize, window);
        QFETCH(int, hero);
        QFETCH(int, title);
        QFETCH(int, button);
        QFETCH(int, maxWidth);
        // No App here: the screen takes its state directly, so neither the service nor the
        // start-up sequence is needed.
        TempPlatform platform{TempPlatform::Keychain::Memory};
        AppState state(std::make_unique<FakeEngine>());
        qv::OnboardingScreen onb(state);
        onb.resize(window);
        onb.show();
        QCOMPARE(onb.hero()->heroSize(), hero);
        // The hero is wider than its nominal size, which leaves room around it: 130 gives 221, 170
        // gives 289. The wait allows for a layout that settles after show().
        QTRY_COMPARE(onb.hero()->width(), qRound(1.7 * hero));
        QCOMPARE(onb.metrics().titleSize, qreal(title));
        QCOMPARE(onb.startButton()->buttonHeight(), button);
        QTRY_COMPARE(onb.startButton()->height(), button);
        QCOMPARE(onb.metrics().maxWidth, maxWidth);
        QVERIFY(onb.column().width() <= maxWidth);
        // The button: 24 from the column's sides and from the bottom.
        const QRect b(onb.startButton()->mapTo(&onb, QPoint(0, 0)), onb.startButton()->size());
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. In a window 700
        // high the button ends at 676.
        QCOMPARE(b.bottom() + 1, window.height() - 24);
        QCOMPARE(b.left(), onb.column().left() + 24);
        // The 48 is the margin of 24 on both sides: a column of 720 leaves a button of 672.
        QCOMPARE(b.width(), onb.column().width() - 48);
    }

    void reducedMotionStandsStill()
    {
        qv::EnvironmentOverride env;
        // Set before the widgets are made, so they start out with motion reduced.
        env->reducedMotion = true;
        TempPlatform platform{TempPlatform::Keychain::Memory};
        AppState state(std::make_unique<FakeEngine>());
        qv::OnboardingScreen onb(state);
        onb.resize(1280, 800);
        onb.show();
        // Long enough for a clock that was running by mistake to move the phase away from zero.
        spin(150ms);
        QCOMPARE(onb.hero()->phase(), 0.0);
        QCOMPARE(onb.hero()->ringDiameter(0), 220.0);
        // A ring grows by 0.7 of the hero size over its cycle, so halfway it stands at 1 + 0.7 ×
        // 0.5 = 1.35 times 220, which is 297.
        QCOMPARE(onb.hero()->ringDiameter(0.5), 220 * 1.35);
        QCOMPARE(onb.hero()->ringOpacity(0), 0.35);
        QVERIFY(!onb.clock()->running());

        qv::OrbitHero orbit;
        orbit.show();
        spin(150ms);
        // Checked apart from running(): the clock is switched off, not merely idle for the moment.
        QVERIFY(!orbit.clock()->enabled());
        QVERIFY(!orbit.clock()->running());
        QCOMPARE(orbit.phase(), 0.0);
        QCOMPARE(orbit.logoScale(), 1.0);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(orbit.emojiProgress(i), 0.6); // the emoji's still frame
        // Satellite 1 at a = π/2: straight below the logo, full size.
        const auto s = orbit.satellite(1);
        QCOMPARE(s.scale, 1.05);
        QCOMPARE(s.opacity, 1.0);
        // The logo's centre is at (130, 110) and the satellite 64 below it, at (130, 174). The
        // small tolerance is for the cosine of π/2, which is not exactly zero in floating point.
        QVERIFY(qAbs(s.centre.x() - 130) < 1e-9);
        QVERIFY(qAbs(s.centre.y() - (110 + 64)) < 1e-9);
    }

    void orbitAndRingsMoveWithTheirClocks()
    {
        qv::EnvironmentOverride env;
        env->reducedMotion = false;
        TempPlatform platform{TempPlatform::Keychain::Memory};
        // No App sets the lifecycle in this test, so it is set here before the clocks are expected
        // to run.
        qv::AppActivity::instance().didChangeAppLifecycleState(qv::AppActivity::Lifecycle::Resumed);
        qv::OrbitHero orbit;
        orbit.show();
        QCOMPARE(orbit.clock()->fps(), 15);
        QVERIFY(orbit.clock()->enabled());
        QTRY_VERIFY(orbit.clock()->value() > 0.1);
        // One turn takes 28 units of the clock: a value of 7 gives phase 0.25, and 35 gives 0.25
        // again after the fmod. No events are handled between this read and phase(), so both see
        // the same tick.
        const qreal p = orbit.clock()->value() / 28.0;
        QVERIFY(qAbs(orbit.phase() - std::fmod(p, 1.0)) < 1e-9);
        // (242, 110) is the satellite's place at phase zero, so any other place shows that it has
        // moved.
        QVERIFY(orbit.satellite(0).centre != QPointF(130 + 112, 110));

        AppState state(std::make_unique<FakeEngine>());
        qv::OnboardingScreen onb(state);
        onb.resize(600, 900);
        onb.show();
        QCOMPARE(onb.clock()->fps(), 20);
        QTRY_VERIFY(onb.clock()->value() > 0.1);
        // The rings repeat every 4 units of the clock. At t = 0.5 the first ring is 170 × 1.35 =
        // 229.5 wide.
        const qreal t = std::fmod(onb.clock()->value() / 4.0, 1.0);
        QVERIFY(qAbs(onb.hero()->ringDiameter(0) - 170 * (1 + 0.7 * t)) < 1e-6);
        // The second ring runs half a cycle ahead and wraps round: at t = 0.75 its position is
        // 1.25 - 1 = 0.25, so its opacity is 0.75 × 0.35 = 0.2625.
        QVERIFY(qAbs(onb.hero()->ringOpacity(0.5) - (1 - std::fmod(0.5 + t, 1.0)) * 0.35) < 1e-6);
        // Hidden, nothing listens and the clock stops.
        onb.hide();
        QVERIFY(!onb.clock()->running());
    }

    void splashEntrance()
    {
        qv::EnvironmentOverride env;
        env->reducedMotion = false;
        qv::SplashScreen splash;
        splash.resize(600, 900);
        // Nothing moves before the widget is shown; show() starts the entrance, and entering() is
        // true at once.
        QCOMPARE(splash.entrance(), 0.0);
        splash.show();
        QVERIFY(splash.entering());
        QTRY_VERIFY_WITH_TIMEOUT(!splash.entering(), 2000);
        QCOMPARE(splash.entrance(), 1.0);
        QCOMPARE(splash.logoScale(), 1.0);
        // At the end of the entrance the aurora is at rest and has no tint.
        QCOMPARE(splash.aurora()->energy(), 0.0);
        QVERIFY(!splash.aurora()->tint());
    }

    void arrowsMoveFocusExceptInTextFields()
    {
        App app;
        // Replaces the onboarding screen with a small grid: a and b in the top row, c below a, and
        // the text field to the right of c. The button handlers are empty, as only the focus
        // matters.
        Root::setScreenFactory(Root::kOnboarding, [](AppState &) -> QWidget * {
            auto *w = new QWidget;
            auto *a = new qv::QvButton(
                QStringLiteral("А"), qv::ButtonKind::ghost, [] {}, w);
            auto *b = new qv::QvButton(
                QStringLiteral("Б"), qv::ButtonKind::ghost, [] {}, w);
            auto *c = new qv::QvButton(
                QStringLiteral("В"), qv::ButtonKind::ghost, [] {}, w);
            auto *e = new QLineEdit(w);
            a->setObjectName("a");
            b->setObjectName("b");
            c->setObjectName("c");
            e->setObjectName("edit");
            a->setGeometry(100, 100, 120, 52);
            b->setGeometry(300, 100, 120, 52);
            c->setGeometry(100, 300, 120, 52);
            e->setGeometry(300, 300, 200, 40);
            return w;
        });
        app.start();
        QTRY_COMPARE(app.root()->currentKey(), Root::kOnboarding);
        auto *a = app.window->findChild<QWidget *>("a");
        a->setFocus();
        QTRY_VERIFY(a->hasFocus());
        QTest::keyClick(app.window->windowHandle(), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("b"));
        QTest::keyClick(app.window->windowHandle(), Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("a"));
        QTest::keyClick(app.window->windowHandle(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("c"));
        QTest::keyClick(app.window->windowHandle(), Qt::Key_Down); // nothing further down
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("c"));
        auto *edit = app.window->findChild<QLineEdit *>("edit");
        edit->setFocus();
        edit->setText(QStringLiteral("abc"));
        // The cursor is put at the end so that Left has a character to cross. It must go from 3 to
        // 2 and leave the focus in the field, although c lies to the left.
        edit->setCursorPosition(3);
        QTest::keyClick(app.window->windowHandle(), Qt::Key_Left);
        QVERIFY(edit->hasFocus());
        QCOMPARE(edit->cursorPosition(), 2);
        // Tab is still the way out of a text field by keyboard.
        QTest::keyClick(app.window->windowHandle(), Qt::Key_Tab);
        QVERIFY(!edit->hasFocus());
    }

    void scopeFindsNearestState()
    {
        TempPlatform platform{TempPlatform::Keychain::Memory};
        AppState outer(std::make_unique<FakeEngine>());
        AppState inner(std::make_unique<FakeEngine>());
        // The scope for the whole process, which a lookup falls back to when no ancestor has a
        // state attached.
        qv::AppScope process(outer);
        QWidget host;
        auto *child = new QWidget(&host);
        QCOMPARE(&qv::AppScope::read(child), &outer);
        // The child already exists at this point, so the lookup must walk up the parents on each
        // read and not keep an earlier answer.
        qv::AppScope::attach(&host, inner);
        QCOMPARE(&qv::AppScope::read(child), &inner);
        int calls = 0;
        {
            auto *view = new QWidget(&host);
            // Unlike read(), of() also subscribes the widget: the callback runs on each
            // notification of the state found, here the inner one.
            qv::AppScope::of(view, [&calls] { ++calls; });
            inner.prepareSupportMessage(QStringLiteral("a")); // any notification
            // Compared without waiting, so the notification has to arrive within the call above.
            QCOMPARE(calls, 1);
            delete view;
        }
        inner.prepareSupportMessage(QStringLiteral("b"));
        QCOMPARE(calls, 1); // the subscription ended with the view
    }
};

// Makes a QApplication and runs the slots in the order they are declared. The .moc file has to be
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestStart)
#include "test_start.moc"
