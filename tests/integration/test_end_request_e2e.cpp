// A request of the system to end the app (SIGTERM, SIGINT, SIGHUP) while the
// tunnel is up, with real parts: the stand-in service, the real engine and
// the stand-in core programs, in a process of its own (end-probe). The app
// takes the tunnel down through disconnect and then ends: no core left
// running, the clean-up has run (no routes, no adapter), no configuration.
#include "base/environment.h"
#include "base/json.h"
#include "support/processes.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <csignal>

using namespace qvtest;
using qv::Json;

namespace {

const QString kSim = QStringLiteral(QV_SIMCORE_DIR);
const QString kProbe = QStringLiteral(QV_END_PROBE);

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestEndRequestE2E : public QObject {
    Q_OBJECT
private slots:
    void endRequestTearsTheTunnelDown_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void endRequestTearsTheTunnelDown()
    {
        QFETCH(int, signal);
        DevServer server;
        QVERIFY(server.start());
        const auto [status, body] = server.request("POST", "/dev/session", R"({"account":"demo"})");
        QCOMPARE(status, 200);
        const QString token = QString::fromStdString(Json::parse(body.toStdString())["token"].get<std::string>());

        QTemporaryDir root;
        const QString install = QDir(root.path()).filePath("install");
        const QString support = QDir(root.path()).filePath("support");
        const QString simState = QDir(root.path()).filePath("sim");
        QVERIFY(QDir().mkpath(install));
        QVERIFY(QDir().mkpath(simState));
        for (const char *file : {"xray.exe", "wintun.dll"}) {
            QVERIFY(QFile::copy(kSim + "/" + file, install + "/" + file));
            QFile(install + "/" + file).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QString core = QDir(install).filePath("xray.exe");

        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QV_SIMCORE_STATE", simState);
        env.insert("QV_SIMCORE_ADAPTER_DELAY_MS", "50");
        env.insert("QV_SIMCORE_SLEEP_SCALE", "0");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        probe.setProcessEnvironment(env);
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QByteArray output;
        connect(&probe, &QProcess::readyReadStandardOutput, &probe, [&] { output += probe.readAllStandardOutput(); });
        const auto killProbe = qScopeGuard([&] {
            if (probe.state() != QProcess::NotRunning) {
                probe.kill();
                probe.waitForFinished(3000);
            }
            // Nothing of the run may outlive the test, whatever it found.
            for (const qint64 pid : processesOf(core))
                ::kill(pid_t(pid), SIGKILL);
        });
        probe.start(kProbe, {server.origin(), token, install, support, kSim});
        QTRY_VERIFY_WITH_TIMEOUT(output.contains("on\n") || probe.state() == QProcess::NotRunning, 20000);
        QVERIFY2(output.contains("on\n"), output.constData());
        QCOMPARE(processesOf(core).size(), 1);
        QVERIFY(!readAll(simState + "/routes.txt").trimmed().isEmpty());
        QCOMPARE(QDir(simState + "/adapters").entryList({"*.json"}, QDir::Files).size(), 1);

        QCOMPARE(::kill(pid_t(probe.processId()), signal), 0);
        QTRY_VERIFY_WITH_TIMEOUT(probe.state() == QProcess::NotRunning, 20000);
        // It ended its own way, not by the signal.
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
        QVERIFY2(output.contains("ended\n"), output.constData());
        QCOMPARE(processesOf(core).size(), 0);
        QCOMPARE(readAll(simState + "/routes.txt").trimmed(), QString());
        QCOMPARE(QDir(simState + "/adapters").entryList({"*.json"}, QDir::Files).size(), 0);
        QVERIFY(readAll(simState + "/powershell.log").contains("Remove-NetRoute"));
        QVERIFY(!QFile::exists(QDir(support).filePath("xray.json")));
    }
};

QTEST_GUILESS_MAIN(TestEndRequestE2E)
#include "test_end_request_e2e.moc"
