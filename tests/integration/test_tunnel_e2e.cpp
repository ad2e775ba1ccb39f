// Pressing connect with nothing faked: the stand-in service hands out the
// personal link and the geo files, the real engine runs the stand-in core
// from an install folder whose path holds a single quote, and netsh and
// powershell are the stand-in programs: given to the engine by path, or found
// where the engine looks for them by default.
#include "base/async.h"
#include "base/environment.h"
#include "base/frame_clock.h"
#include "platform/build_config.h"
#include "platform/paths.h"
#include "state/app_state.h"
#include "state/token_store.h"
#include "support/processes.h"
#include "support/test_support.h"
#include "vpn/system_tools.h"
#include "vpn/windows_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QOperatingSystemVersion>
#include <QtTest>

using namespace qvtest;
using qv::AppState;
using qv::Json;
using qv::VpnStatus;

namespace {

const QString kSim = QStringLiteral(QV_SIMCORE_DIR);

// Live stand-in cores started from the given executable.
int coresRunning(const QString &executable)
{
    return int(processesOf(executable).size());
}

bool sameBytes(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    return fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly) && fa.size() == fb.size() &&
           fa.readAll() == fb.readAll();
}

// Empty when the engine's default netsh and powershell are the stand-ins,
// else why not. Elsewhere the engine starts the bare names and the rig puts
// the stand-ins first on the search path. On Windows it starts them from the
// system folder, where only a throw-away Wine prefix may hold the stand-ins
// (scripts/test-windows.sh puts them into its fresh one).
QString whyNoStandInsInSystemFolder()
{
    if (QOperatingSystemVersion::currentType() != QOperatingSystemVersion::Windows)
        return {};
    for (const char *name : {"netsh", "powershell"}) {
        const QString tool = qv::systemToolPath(QString::fromLatin1(name));
        if (!sameBytes(tool, kSim + "/" + name + ".exe"))
            return tool + " is not the stand-in program: the run under Wine (scripts/test-windows.sh) places the "
                          "stand-ins in the system folder of its own Wine prefix";
    }
    return {};
}

struct Rig {
    // How the engine finds netsh and powershell.
    enum class Tools { ByPath, EngineDefault };

    qv::EnvironmentOverride env; // first made, last restored
    TempPlatform platform{TempPlatform::Keychain::Memory};
    ShortTimings timings;
    DevServer server;
    QTemporaryDir root;
    QString install, support, simState;
    std::unique_ptr<AppState> state;
    QList<QString> reasons; // one entry per reconnect, as the screen sees it
    QByteArray searchPath;  // PATH as found

    explicit Rig(Tools tools = Tools::ByPath)
    {
        install = QDir(root.path()).filePath("Program Files/Quor'vel");
        support = QDir(root.path()).filePath("support");
        simState = QDir(root.path()).filePath("sim");
        QDir().mkpath(install);
        QDir().mkpath(simState);
        for (const char *file : {"xray.exe", "wintun.dll"}) {
            QFile::copy(kSim + "/" + file, install + "/" + file);
            QFile(install + "/" + file).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("QV_SIMCORE_STATE", simState.toUtf8());
        qputenv("QV_SIMCORE_ADAPTER_DELAY_MS", "50");
        qputenv("QV_SIMCORE_STEP_IN", "1000");
        qputenv("QV_SIMCORE_STEP_OUT", "300");
        timings.t.statsPeriod = 80ms;

        if (!server.start())
            qFatal("the stand-in service did not start");
        env->backendOrigin = server.origin();
        env->supportDirectory = support;
        env->timings.syncPeriod = 1h; // no sync of its own during a test
        qv::AppActivity::instance().didChangeAppLifecycleState(qv::AppActivity::Lifecycle::Resumed);

        const auto [status, body] = server.request("POST", "/dev/session", R"({"account":"demo"})");
        run(qv::TokenStore::write(QString::fromStdString(Json::parse(body.toStdString())["token"].get<std::string>())));

        auto engine = std::make_unique<qv::WindowsVpnEngine>(install, support);
        if (tools == Tools::ByPath) {
            engine->setNetshProgram(kSim + "/netsh");
            engine->setPowershellProgram(kSim + "/powershell");
        } else {
            searchPath = qgetenv("PATH");
            qputenv("PATH", QDir::toNativeSeparators(kSim).toUtf8() + QDir::listSeparator().toLatin1() + searchPath);
        }
        state = std::make_unique<AppState>(std::move(engine));
        if (!run(state->init()).ok())
            qFatal("init failed");
        QObject::connect(state.get(), &AppState::changed, state.get(), [this] {
            if (state->status() == VpnStatus::connecting && state->reconnecting() &&
                (reasons.isEmpty() || reasons.last() == QStringLiteral("…")))
                reasons << state->reconnectReason().value_or(QString());
            if (state->status() != VpnStatus::connecting && !reasons.isEmpty() && reasons.last() != QStringLiteral("…"))
                reasons << QStringLiteral("…"); // the end of one reconnect
        });
    }
    ~Rig()
    {
        if (state && state->status() != VpnStatus::off)
            run(state->disconnect());
        state.reset();
        for (const char *name : {"QV_SIMCORE_STATE", "QV_SIMCORE_ADAPTER_DELAY_MS", "QV_SIMCORE_STEP_IN",
                                 "QV_SIMCORE_STEP_OUT", "QV_SIMCORE_EXIT_AFTER_MS"})
            qunsetenv(name);
        if (!searchPath.isNull())
            qputenv("PATH", searchPath);
    }
    bool control(const QByteArray &command) { return sendSimCoreCommand(simState, command); }
    QString core() const { return QDir(install).filePath("xray.exe"); }
    bool configLeft() const { return QFile::exists(QDir(support).filePath("xray.json")); }
    QStringList reconnectReasons() const
    {
        QStringList r;
        for (const QString &x : reasons)
            if (x != QStringLiteral("…"))
                r << x;
        return r;
    }
};

} // namespace

class TestTunnelE2E : public QObject {
    Q_OBJECT
private slots:
    void connectStallVanish()
    {
        Rig rig;
        int samples = 0;
        qint64 bytesIn = 0;
        QObject::connect(&rig.state->engine(), &qv::VpnEngine::stats, rig.state.get(), [&](const qv::VpnStats &s) {
            ++samples;
            bytesIn += s.bytesIn;
        });
        const Outcome o = run(rig.state->connect());
        QVERIFY(o.ok());
        QCOMPARE(rig.state->errorText(), QString());
        QCOMPARE(rig.state->status(), VpnStatus::on);
        QVERIFY(QFile::exists(QDir(rig.support).filePath("geo/geoip.dat")));
        QCOMPARE(coresRunning(rig.core()), 1);
        QTRY_VERIFY_WITH_TIMEOUT(samples >= 3 && bytesIn > 0, 5000);
        QVERIFY(!rig.configLeft()); // the core has read it; the engine removed it

        // Bytes go out, none come in: one reconnect, with its reason.
        QVERIFY(rig.control("stall"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.reconnectReasons().size(), 1, 8000);
        QCOMPARE(rig.reconnectReasons()[0], AppState::kStallReason);
        QTRY_VERIFY_WITH_TIMEOUT(rig.state->status() == VpnStatus::on && !rig.state->reconnecting(), 8000);
        QCOMPARE(coresRunning(rig.core()), 1); // the new core replaced the old one

        // The new tunnel stalls too: only the flag, no second reconnect.
        QVERIFY(rig.control("stall"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.state->networkStalled(), 8000);
        spin(400ms);
        QCOMPARE(rig.reconnectReasons().size(), 1);
        QCOMPARE(rig.state->status(), VpnStatus::on);

        // The adapter vanishes: off, nothing left behind.
        QVERIFY(rig.control("drop"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.state->status(), VpnStatus::off, 8000);
        QTRY_COMPARE_WITH_TIMEOUT(coresRunning(rig.core()), 0, 8000);
        QVERIFY(!rig.configLeft());
    }

    void toolsFromWhereTheEngineLooks()
    {
        if (const QString why = whyNoStandInsInSystemFolder(); !why.isEmpty())
            QSKIP(qPrintable(why));
        Rig rig(Rig::Tools::EngineDefault);
        qint64 bytesIn = 0;
        QObject::connect(&rig.state->engine(), &qv::VpnEngine::stats, rig.state.get(),
                         [&](const qv::VpnStats &s) { bytesIn += s.bytesIn; });
        QVERIFY(run(rig.state->connect()).ok());
        QCOMPARE(rig.state->errorText(), QString());
        QCOMPARE(rig.state->status(), VpnStatus::on); // netsh showed the adapter
        QTRY_VERIFY_WITH_TIMEOUT(bytesIn > 0, 5000);  // and counted its bytes
        QVERIFY(run(rig.state->disconnect()).ok());
        QCOMPARE(rig.state->status(), VpnStatus::off);
        QTRY_COMPARE_WITH_TIMEOUT(coresRunning(rig.core()), 0, 8000);
        // PowerShell ran the clean-up of this installation.
        QFile log(QDir(rig.simState).filePath("powershell.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(qv::WindowsVpnEngine::cleanupScript(rig.install)));
        QVERIFY(!rig.configLeft());
    }

    void disconnectWhileWaitingForAdapter()
    {
        Rig rig;
        qputenv("QV_SIMCORE_ADAPTER_DELAY_MS", "-1"); // the adapter never comes
        qv::spawn(rig.state->connect());
        QTRY_COMPARE_WITH_TIMEOUT(coresRunning(rig.core()), 1, 8000);
        QVERIFY(run(rig.state->disconnect()).ok());
        QTRY_COMPARE_WITH_TIMEOUT(rig.state->status(), VpnStatus::error, 8000);
        QCOMPARE(rig.state->errorText(), QString("Подключение отменено"));
        QCOMPARE(rig.state->fix(), qv::VpnFix::retry);
        QTRY_COMPARE_WITH_TIMEOUT(coresRunning(rig.core()), 0, 8000);
        QVERIFY(!rig.configLeft());
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("linkMode");
        QTest::addColumn<QString>("removeFile");
        QTest::addColumn<QByteArray>("exitAfterMs");
        QTest::addColumn<QString>("text");
        QTest::newRow("link 403") << QByteArray("403") << QString() << QByteArray()
                                  << "Не удалось получить настройки VPN, попробуйте ещё раз";
        QTest::newRow("link 500") << QByteArray("500") << QString() << QByteArray()
                                  << "Не удалось получить настройки VPN, попробуйте ещё раз";
        QTest::newRow("link never answers") << QByteArray("hang") << QString() << QByteArray()
                                            << "Не получилось подключиться. Проверьте интернет и попробуйте ещё раз";
        QTest::newRow("driver missing") << QByteArray("ok") << "wintun.dll" << QByteArray()
                                        << "Не хватает файлов программы. Переустановите Quorvel";
        QTest::newRow("core missing") << QByteArray("ok") << "xray.exe" << QByteArray()
                                      << "Не хватает файлов программы. Переустановите Quorvel";
        QTest::newRow("core exits early") << QByteArray("ok") << QString() << QByteArray("30")
                                          << "VPN не запустился. Закройте другие VPN-программы и попробуйте ещё раз";
    }
    void failures()
    {
        QFETCH(QByteArray, linkMode);
        QFETCH(QString, removeFile);
        QFETCH(QByteArray, exitAfterMs);
        QFETCH(QString, text);
        Rig rig;
        qputenv("QV_SIMCORE_ADAPTER_DELAY_MS", "500");
        rig.server.request("POST", "/dev/link-mode", "{\"mode\":\"" + linkMode + "\"}");
        if (!removeFile.isEmpty())
            QFile::remove(QDir(rig.install).filePath(removeFile));
        if (!exitAfterMs.isEmpty())
            qputenv("QV_SIMCORE_EXIT_AFTER_MS", exitAfterMs);
        QVERIFY(run(rig.state->connect()).ok());
        QCOMPARE(rig.state->status(), VpnStatus::error);
        QCOMPARE(rig.state->errorText(), text);
        QCOMPARE(coresRunning(rig.core()), 0);
        QVERIFY(!rig.configLeft());
    }
};

QTEST_MAIN(TestTunnelE2E)
#include "test_tunnel_e2e.moc"
