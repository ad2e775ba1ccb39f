// Quitting from the tray with the tunnel up, with real parts: the stand-in
// service, the real engine and the stand-in core programs. The tunnel is
// torn down through disconnect (core ended, routes and adapter gone) before
// the window goes.
#include "app/desktop_shell.h"
#include "base/environment.h"
#include "base/frame_clock.h"
#include "state/app_state.h"
#include "state/token_store.h"
#include "support/processes.h"
#include "support/test_support.h"
#include "vpn/windows_engine.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using namespace qvtest;
using qv::AppState;
using qv::DesktopShell;
using qv::Json;
using qv::VpnStatus;

namespace {

const QString kSim = QStringLiteral(QV_SIMCORE_DIR);

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The stand-in adapters that are still up. A core that ends cleanly removes
// its adapter's file. On Windows the engine ends the core with a kill, and
// the adapter goes with its process (as a Wintun adapter does): the file
// stays until netsh next looks, so there an adapter is up while its owner
// runs.
int adaptersUp(const QString &simState, const QString &core)
{
    int up = 0;
    const QDir dir(simState + "/adapters");
    for (const QString &entry : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const qint64 owner = Json::parse(readAll(dir.filePath(entry)).toStdString()).value("pid", qint64(-1));
#ifdef Q_OS_WIN
        if (!processesOf(core).contains(owner))
            continue;
#else
        Q_UNUSED(core);
        Q_UNUSED(owner);
#endif
        ++up;
    }
    return up;
}

} // namespace

class TestQuitE2E : public QObject {
    Q_OBJECT
private slots:
    void quitTearsTheTunnelDownBeforeTheWindowGoes()
    {
        qv::EnvironmentOverride env;
        TempPlatform platform{TempPlatform::Keychain::Memory};
        ShortTimings timings;
        DevServer server;
        QTemporaryDir root;
        const QString install = QDir(root.path()).filePath("install");
        const QString support = QDir(root.path()).filePath("support");
        const QString simState = QDir(root.path()).filePath("sim");
        QDir().mkpath(install);
        QDir().mkpath(simState);
        for (const char *file : {"xray.exe", "wintun.dll"}) {
            QFile::copy(kSim + "/" + file, install + "/" + file);
            QFile(install + "/" + file).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("QV_SIMCORE_STATE", simState.toUtf8());
        qputenv("QV_SIMCORE_ADAPTER_DELAY_MS", "50");
        const auto unset = qScopeGuard([] {
            qunsetenv("QV_SIMCORE_STATE");
            qunsetenv("QV_SIMCORE_ADAPTER_DELAY_MS");
        });
        QVERIFY(server.start());
        env->backendOrigin = server.origin();
        env->supportDirectory = support;
        env->timings.syncPeriod = 1h;
        qv::AppActivity::instance().didChangeAppLifecycleState(qv::AppActivity::Lifecycle::Resumed);
        const auto [status, body] = server.request("POST", "/dev/session", R"({"account":"demo"})");
        QVERIFY(run(qv::TokenStore::write(
                        QString::fromStdString(Json::parse(body.toStdString())["token"].get<std::string>())))
                    .ok());

        auto engine = std::make_unique<qv::WindowsVpnEngine>(install, support);
        engine->setNetshProgram(kSim + "/netsh");
        engine->setPowershellProgram(kSim + "/powershell");
        AppState state(std::move(engine));
        QVERIFY(run(state.init()).ok());

        QPointer<QWidget> window = new QWidget;
        auto double_ = std::make_unique<qv::FakeTrayIcon>();
        qv::FakeTrayIcon *tray = double_.get();
        std::unique_ptr<DesktopShell> shell(DesktopShell::start(state, window, std::move(double_)));
        window->show();

        QVERIFY(run(state.connect()).ok());
        QCOMPARE(state.status(), VpnStatus::on);
        const QString core = QDir(install).filePath("xray.exe");
        QCOMPARE(processesOf(core).size(), 1);
        QVERIFY(!readAll(simState + "/routes.txt").trimmed().isEmpty());
        QCOMPARE(adaptersUp(simState, core), 1);

        // What is left of the tunnel at the moment the window goes.
        bool gone = false;
        qsizetype cores = -1;
        QString routes = QStringLiteral("?");
        int adapters = -1;
        VpnStatus statusAtEnd = VpnStatus::on;
        QObject::connect(window, &QObject::destroyed, [&] {
            gone = true;
            cores = processesOf(core).size();
            routes = readAll(simState + "/routes.txt").trimmed();
            adapters = adaptersUp(simState, core);
            statusAtEnd = state.status();
        });
        QSignalSpy done(shell.get(), &DesktopShell::quitDone);
        QVERIFY(tray->choose(DesktopShell::kQuit));
        QVERIFY(!gone); // the window waits for the tunnel
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 15000);
        QVERIFY(gone);
        QCOMPARE(cores, 0);
        QCOMPARE(routes, QString());
        QCOMPARE(adapters, 0);
        QCOMPARE(statusAtEnd, VpnStatus::off);
        QVERIFY(!tray->shown);
        QVERIFY(!QFile::exists(QDir(support).filePath("xray.json")));
    }
};

QTEST_MAIN(TestQuitE2E)
#include "test_quit_e2e.moc"
