// The desktop shell over the tray double, with a signed-in app on the
// stand-in service and an engine double: the icon, tooltip and menu for each
// status, updates only on a change of status, the presses, the close button,
// the quit, and the app without a notification area. Also the pictures.
#include "app/desktop_shell.h"
#include "app/tray_pictures.h"
#include "base/async.h"
#include "base/environment.h"
#include "base/frame_clock.h"
#include "state/app_state.h"
#include "state/token_store.h"
#include "support/fake_engine.h"
#include "support/test_support.h"
#include "ui/theme.h"

#include <QApplication>
#include <QImageReader>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <cmath>

using namespace qvtest;
using qv::AppState;
using qv::DesktopShell;
using qv::Json;
using qv::VpnStatus;

namespace {

// A signed-in app with a window, its shell and the tray double.
struct Rig {
    qv::EnvironmentOverride env; // first made, last restored
    TempPlatform platform{TempPlatform::Keychain::Memory};
    ShortTimings timings;
    DevServer server;
    QTemporaryDir support;
    std::unique_ptr<AppState> state;
    FakeEngine *engine = nullptr;
    QPointer<QWidget> window;
    qv::FakeTrayIcon *tray = nullptr;
    std::unique_ptr<DesktopShell> shell;

    explicit Rig(bool hasArea = true, QList<int> pictureSizes = {16, 24, 32})
    {
        if (!server.start())
            qFatal("the stand-in service did not start");
        env->backendOrigin = server.origin();
        env->supportDirectory = support.path();
        env->timings.syncPeriod = 1h; // no sync of its own during a test
        qv::AppActivity::instance().didChangeAppLifecycleState(qv::AppActivity::Lifecycle::Resumed);
        const auto [status, body] = server.request("POST", "/dev/session", R"({"account":"demo"})");
        run(qv::TokenStore::write(QString::fromStdString(Json::parse(body.toStdString())["token"].get<std::string>())));
        auto fake = std::make_unique<FakeEngine>();
        engine = fake.get();
        state = std::make_unique<AppState>(std::move(fake));
        if (!run(state->init()).ok())
            qFatal("init failed");
        QTRY_VERIFY_WITH_TIMEOUT(state->publicConfig().has_value(), 3000);

        window = new QWidget;
        window->resize(480, 360);
        auto double_ = std::make_unique<qv::FakeTrayIcon>();
        double_->hasArea = hasArea;
        double_->sizes = std::move(pictureSizes);
        tray = double_.get();
        shell.reset(DesktopShell::start(*state, window, std::move(double_)));
        window->show();
    }
    ~Rig()
    {
        // A connect still waiting on the engine ends before the engine goes.
        QTRY_VERIFY_WITH_TIMEOUT(state->status() != VpnStatus::connecting, 5000);
        shell.reset();
    }
    // Puts the tunnel into `status` through the state's own operations.
    void reach(VpnStatus status)
    {
        switch (status) {
        case VpnStatus::off:
            break;
        case VpnStatus::connecting:
            engine->startDelay = 300ms;
            qv::spawn(state->connect());
            break;
        case VpnStatus::on:
            QVERIFY(run(state->connect()).ok());
            break;
        case VpnStatus::error:
            engine->startError = QStringLiteral("Сбой запуска");
            QVERIFY(run(state->connect()).ok());
            break;
        }
        QCOMPARE(state->status(), status);
    }
    QStringList menuWith(const QString &toggle) const
    {
        return {DesktopShell::kOpen, toggle, QStringLiteral("—"), DesktopShell::kQuit};
    }
};

// What was true when the window went.
struct AtWindowEnd {
    bool seen = false;
    VpnStatus status = VpnStatus::on;
    bool engineRunning = true;
    int engineStops = -1;
    bool trayShown = true;
};

void watchWindowEnd(Rig &rig, AtWindowEnd &end)
{
    QObject::connect(rig.window, &QObject::destroyed, [&rig, &end] {
        end.seen = true;
        end.status = rig.state->status();
        end.engineRunning = rig.engine->running;
        end.engineStops = rig.engine->stops;
        end.trayShown = rig.tray->shown;
    });
}

} // namespace

class TestDesktopShell : public QObject {
    Q_OBJECT
private slots:
    void trayFollowsStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("toggle");
        QTest::newRow("off") << int(VpnStatus::off) << "Quorvel — VPN выключен"
                             << "Включить VPN";
        QTest::newRow("connecting") << int(VpnStatus::connecting) << "Quorvel — VPN включён"
                                    << "Выключить VPN";
        QTest::newRow("on") << int(VpnStatus::on) << "Quorvel — VPN включён"
                            << "Выключить VPN";
        QTest::newRow("error") << int(VpnStatus::error) << "Quorvel — VPN выключен"
                               << "Включить VPN";
    }
    void trayFollowsStatus()
    {
        QFETCH(int, status);
        QFETCH(QString, tip);
        QFETCH(QString, toggle);
        Rig rig;
        QVERIFY(rig.shell->closesToTray());
        rig.reach(VpnStatus(status));
        QCOMPARE(rig.tray->toolTip, tip);
        QCOMPARE(rig.tray->menuLabels(), rig.menuWith(toggle));
        QVERIFY(!rig.tray->picture.isNull());
        QCOMPARE(rig.tray->picture.cacheKey(), rig.shell->pictures().of(VpnStatus(status)).cacheKey());
        QVERIFY(rig.tray->shown);
    }

    void toggleSwitchesTheTunnel()
    {
        Rig rig;
        QVERIFY(rig.tray->choose(DesktopShell::kTurnOn));
        QCOMPARE(rig.state->status(), VpnStatus::connecting);
        QTRY_COMPARE(rig.state->status(), VpnStatus::on);
        QCOMPARE(rig.engine->starts, 1);
        QCOMPARE(rig.tray->menuLabels(), rig.menuWith(DesktopShell::kTurnOff));
        QVERIFY(rig.tray->choose(DesktopShell::kTurnOff));
        QTRY_COMPARE(rig.state->status(), VpnStatus::off);
        QCOMPARE(rig.engine->stops, 1);
        QCOMPARE(rig.tray->menuLabels(), rig.menuWith(DesktopShell::kTurnOn));
        QCOMPARE(rig.tray->toolTip, DesktopShell::kTipOff);
    }

    void updatesOnlyWhenTheStatusChanges()
    {
        Rig rig;
        QSignalSpy changed(rig.state.get(), &AppState::changed);
        QCOMPARE(rig.tray->count("picture"), 2); // the off picture at start, then the status's
        const int pictures = rig.tray->count("picture");
        const int tips = rig.tray->count("tooltip");
        const int menus = rig.tray->count("menu");
        QCOMPARE(menus, 1);
        QVERIFY(run(rig.state->refreshMe()).ok()); // an account refresh notifies
        QVERIFY(run(rig.state->refreshMe()).ok());
        QVERIFY(run(rig.state->refreshMe()).ok());
        QVERIFY(changed.count() >= 3);
        QCOMPARE(rig.tray->count("picture"), pictures);
        QCOMPARE(rig.tray->count("tooltip"), tips);
        QCOMPARE(rig.tray->count("menu"), menus);

        // A connect: one update for each change (off → connecting → on),
        // and none for an account refresh with the tunnel up.
        QVERIFY(run(rig.state->connect()).ok());
        QCOMPARE(rig.state->status(), VpnStatus::on);
        QVERIFY(run(rig.state->refreshMe()).ok());
        QCOMPARE(rig.tray->count("picture"), pictures + 2);
        QCOMPARE(rig.tray->count("tooltip"), tips + 2);
        QCOMPARE(rig.tray->count("menu"), menus + 2);
    }

    void signedOutTheMenuOffersNoConnect()
    {
        Rig rig;
        QCOMPARE(rig.tray->menuLabels(), rig.menuWith(DesktopShell::kTurnOn));
        const int pictures = rig.tray->count("picture");
        const int tips = rig.tray->count("tooltip");
        QVERIFY(run(rig.state->logout()).ok());
        QCOMPARE(rig.tray->menuLabels(), (QStringList{DesktopShell::kOpen, QStringLiteral("—"), DesktopShell::kQuit}));
        QCOMPARE(rig.tray->count("picture"), pictures);
        QCOMPARE(rig.tray->count("tooltip"), tips);
        // A connect asked for anyway (a menu chosen just before the sign-out) does nothing.
        QVERIFY(run(rig.state->connect()).ok());
        QCOMPARE(rig.state->status(), VpnStatus::off);
        QCOMPARE(rig.engine->starts, 0);

        // Signed in again, it is offered again.
        const auto [status, body] = rig.server.request("POST", "/dev/session", R"({"account":"demo"})");
        QCOMPARE(status, 200);
        QVERIFY(run(rig.state->saveToken(Json::parse(body.toStdString()))).ok());
        QCOMPARE(rig.tray->menuLabels(), rig.menuWith(DesktopShell::kTurnOn));
    }

    void closeHidesAndPressesBringItBack()
    {
        Rig rig;
        rig.reach(VpnStatus::on);
        QVERIFY(!rig.window->close()); // the close button
        QVERIFY(!rig.window.isNull());
        QVERIFY(!rig.window->isVisible());
        QCOMPARE(rig.state->status(), VpnStatus::on); // the tunnel stays up
        QCOMPARE(rig.engine->stops, 0);

        rig.tray->press(Qt::RightButton);
        QCOMPARE(rig.tray->count("popup"), 1);
        QVERIFY(!rig.window->isVisible());

        // The user works in another window meanwhile.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));

        rig.tray->press(Qt::LeftButton);
        QVERIFY(rig.window->isVisible());
        QTRY_VERIFY(rig.window->isActiveWindow());

        rig.window->showMinimized();
        QVERIFY(rig.tray->choose(DesktopShell::kOpen));
        QVERIFY(!rig.window->isMinimized());
        QVERIFY(rig.window->isVisible());
    }

    void quitWithTheTunnelOffClosesAtOnce()
    {
        Rig rig;
        QSignalSpy done(rig.shell.get(), &DesktopShell::quitDone);
        QVERIFY(rig.tray->choose(DesktopShell::kQuit));
        QVERIFY(rig.window.isNull());
        QCOMPARE(rig.tray->calls.last(), QStringLiteral("destroy"));
        QVERIFY(!rig.tray->shown);
        QCOMPARE(rig.engine->stops, 0);
        QCOMPARE(done.count(), 1);
    }

    void quitWithTheTunnelOnDisconnectsBeforeTheWindowGoes_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("on") << int(VpnStatus::on);
        QTest::newRow("connecting") << int(VpnStatus::connecting);
        QTest::newRow("error") << int(VpnStatus::error);
    }
    void quitWithTheTunnelOnDisconnectsBeforeTheWindowGoes()
    {
        QFETCH(int, status);
        Rig rig;
        rig.reach(VpnStatus(status));
        AtWindowEnd end;
        watchWindowEnd(rig, end);
        QSignalSpy done(rig.shell.get(), &DesktopShell::quitDone);
        QVERIFY(rig.tray->choose(DesktopShell::kQuit));
        QTRY_COMPARE(done.count(), 1);
        QVERIFY(end.seen);
        QCOMPARE(end.status, VpnStatus::off);
        QCOMPARE(end.engineStops, 1);
        QVERIFY(!end.engineRunning);
        QVERIFY(!end.trayShown); // the icon went first
        QVERIFY(rig.window.isNull());
    }

    void quitAfterAFailedDisconnect()
    {
        Rig rig;
        rig.reach(VpnStatus::on);
        QSignalSpy done(rig.shell.get(), &DesktopShell::quitDone);
        // The engine can neither stop nor say whether it runs: the disconnect fails.
        rig.engine->failStop = true;
        rig.engine->failIsRunning = true;
        QVERIFY(rig.tray->choose(DesktopShell::kQuit));
        QTRY_COMPARE(rig.engine->stops, 1);
        spin(50ms);
        QCOMPARE(done.count(), 0);
        QVERIFY(!rig.window.isNull());
        QVERIFY(rig.tray->shown);
        // The quit chosen again ends the app.
        rig.engine->failStop = false;
        rig.engine->failIsRunning = false;
        rig.reach(VpnStatus::on);
        QVERIFY(rig.tray->choose(DesktopShell::kQuit));
        QTRY_COMPARE(done.count(), 1);
        QVERIFY(rig.window.isNull());
        QVERIFY(!rig.tray->shown);
        QVERIFY(!rig.engine->running);
    }

    void withoutAPictureTheCloseButtonEndsTheApp()
    {
        // No sizes to draw at: every picture is empty, and an icon without
        // a picture is none the user could click.
        QTest::ignoreMessage(QtDebugMsg,
                             qUtf8Printable(DesktopShell::kNoTray + QStringLiteral("нет картинки для значка")));
        Rig rig(true, {});
        QVERIFY(!rig.shell->closesToTray());
        QVERIFY(!rig.tray->shown);
        QVERIFY(rig.tray->calls.isEmpty());
        // The close button closes the window as usual, and with the last window the app ends.
        QVERIFY(QApplication::quitOnLastWindowClosed());
    }

    void withoutTrayTheCloseButtonEndsTheApp()
    {
        QTest::ignoreMessage(
            QtDebugMsg, qUtf8Printable(DesktopShell::kNoTray + QStringLiteral("в системе нет области уведомлений")));
        Rig rig(false);
        QVERIFY(!rig.shell->closesToTray());
        QVERIFY(rig.tray->calls.isEmpty()); // no icon, no menu
        rig.reach(VpnStatus::on);
        AtWindowEnd end;
        watchWindowEnd(rig, end);

        // The app's own loop, as main runs it: the close button ends it, and
        // the way out takes the tunnel down before the window goes.
        QTimer::singleShot(0, rig.window, [&rig] { rig.window->close(); });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        watchdog.start(10000);
        const int code = rig.shell->exec();
        watchdog.stop();
        QCOMPARE(code, 0);
        QVERIFY(rig.window.isNull());
        QVERIFY(end.seen);
        QCOMPARE(end.status, VpnStatus::off);
        QCOMPARE(end.engineStops, 1);
    }

    void picturesPerStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QColor>("dot");
        QTest::newRow("off") << int(VpnStatus::off) << QColor();
        QTest::newRow("connecting") << int(VpnStatus::connecting) << qv::warnAmber;
        QTest::newRow("on") << int(VpnStatus::on) << qv::okGreen;
        QTest::newRow("error") << int(VpnStatus::error) << qv::badRed;
    }
    void picturesPerStatus()
    {
        QFETCH(int, status);
        QFETCH(QColor, dot);
        const QList<int> sizes{16, 20, 24, 32, 40, 48};
        const auto pictures = qv::TrayPictures::draw(sizes);
        const QIcon &icon = pictures.of(VpnStatus(status));
        QList<QSize> expected;
        for (int s : sizes)
            expected << QSize(s, s);
        QCOMPARE(icon.availableSizes(), expected);

        // The shipped icon's own frames.
        QHash<int, QImage> shipped;
        QImageReader reader(qv::assetsDir() + QStringLiteral("/tray/tray.ico"));
        for (int i = 0; i < reader.imageCount(); ++i) {
            reader.jumpToImage(i);
            const QImage frame = reader.read();
            shipped.insert(frame.width(), frame.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
        QVERIFY(shipped.contains(16) && shipped.contains(48));

        for (int s : sizes) {
            const QImage picture =
                icon.pixmap(QSize(s, s)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QCOMPARE(picture.size(), QSize(s, s));
            const int d = int(std::max(6.0, std::round(s * 0.44)));
            const QColor centre = picture.pixelColor(s - d / 2 - 1, s - d / 2 - 1);
            if (!dot.isValid()) {
                if (shipped.contains(s))
                    QCOMPARE(picture, shipped.value(s)); // the shipped picture, unchanged
                continue;
            }
            QCOMPARE(centre.rgba(), dot.rgba());
            // The mark is there above the dot.
            bool mark = false;
            for (int x = 0; x < s && !mark; ++x)
                mark = qAlpha(picture.pixel(x, s / 2)) > 128;
            QVERIFY(mark);
        }
    }
};

QTEST_MAIN(TestDesktopShell)
#include "test_desktop_shell.moc"
