// The real engine against the stand-in core programs: real processes, real
// files, the shared adapter state in a directory of the test's own.

#include "support/host_path.h"
#include "support/processes.h"
#include "support/test_support.h"

#include "state/error_log.h"
#include "vpn/netsh_counters.h"
#include "vpn/windows_engine.h"

#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QOperatingSystemVersion>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <functional>

using namespace std::chrono_literals;
using qv::VpnStats;
using qv::WindowsVpnEngine;
using qvtest::processesOf;

namespace {

const QString kSim = QStringLiteral(QV_SIMCORE_DIR);
constexpr qint64 kStepIn = 1000;
constexpr qint64 kStepOut = 300;

// Tests the condition before the clock, so one that already holds succeeds even with a zero limit.
// The limit is looked at between polls, so a slow condition can run past it. A timeout returns
// false and fails nothing by itself, which is why callers wrap the call in QVERIFY.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit = 8s)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > limit.count())
            return false;
        // The wait has to let events run: the stats handlers and background tasks that the
        // conditions look at belong to this same thread, and a plain sleep would hold them back
        // until the limit.
        qvtest::spin(10ms);
    }
    return true;
}

// A file that cannot be opened reads as empty, so a check for empty contents also passes when the
// file does not exist.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a task in the background and keeps its outcome.
struct Background {
    // Must stay declared before task. Members are built in this order, and the wrapped coroutine
    // starts at once and may write its result here before the constructor returns. It keeps this
    // address, so a Background has to stay where it was built.
    qvtest::Outcome outcome;
    QCoro::Task<> task;
    explicit Background(QCoro::Task<> t)
        : task(wrap(std::move(t), &outcome))
    {
    }
    // Static, with the task taken by value: the coroutine frame then owns the task for as long as
    // it is awaited and does not depend on the struct's this pointer.
    static QCoro::Task<> wrap(QCoro::Task<> t, qvtest::Outcome *out)
    {
        try {
            co_await std::move(t);
        } catch (...) {
            out->error = std::current_exception();
        }
        // Reached on both paths, so finished together with an empty error means success. A test
        // that looks at the error has to wait for this flag first.
        out->finished = true;
    }
};

// Variables that init() clears before each test, so that a test which stopped early cannot pass
// its setting on to the next one. A variable that a test sets but that is not listed here has to
// be unset by that test itself.
const char *const kSimEnv[] = {"QV_SIMCORE_FAIL",          "QV_SIMCORE_EXIT_AFTER_MS",  "QV_SIMCORE_ADAPTER_DELAY_MS",
                               "QV_SIMCORE_DROP_AFTER_MS", "QV_SIMCORE_IGNORE_TERM",    "QV_SIMCORE_STEP_IN",
                               "QV_SIMCORE_STEP_OUT",      "QV_SIMCORE_NETSH_DELAY_MS", "QV_SIMCORE_PS_DELAY_MS",
                               "QV_SIMCORE_PS_DENY"};

} // namespace

class WindowsEngineTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> _root;
    // Lives for one test. Tests adjust the fields of t before they start the engine, and derive
    // their own waits from the same fields, so the waits follow when a period changes.
    std::unique_ptr<qvtest::ShortTimings> _timings;
    QString _install;
    QString _support;
    QString _state;
    // Owns the processes made by startStray(); cleanup() kills and deletes them. Pointers that a
    // test holds to them must not be deleted there.
    QList<QProcess *> _strays;

    QString geoDir() const { return _support + QStringLiteral("/geo"); }
    // Rebuilds the name the engine uses in its support directory. If the engine's file name
    // changes, this must change with it, or the checks that no configuration is left would pass
    // without looking at the real file.
    QString configPath() const { return QDir(_support).filePath(QStringLiteral("xray.json")); }
    QString logPath() const { return QDir(_support).filePath(QStringLiteral("xray.log")); }
    QString routesPath() const { return QDir(_state).filePath(QStringLiteral("routes.txt")); }

    // Builds a small configuration with one tun inbound that carries the adapter name. The default
    // name is the one the clean-up script removes routes for, so a core given another name keeps
    // its routes when the script runs. assetDir travels in the env object, which lets a test point
    // a start at a directory without geo files.
    static QString config(const QString &assetDir, const QString &adapter = QStringLiteral("Quorvel"))
    {
        const QJsonObject settings{{"name", adapter},
                                   {"mtu", 1500},
                                   {"gateway", QJsonArray{"172.19.0.1/30", "fdfe:dcba:9876::1/126"}},
                                   {"dns", QJsonArray{"1.1.1.1", "8.8.8.8"}},
                                   {"autoSystemRoutingTable", QJsonArray{"0.0.0.0/0", "::/0"}}};
        const QJsonObject root{
            {"inbounds", QJsonArray{QJsonObject{{"tag", "tun-in"}, {"protocol", "tun"}, {"settings", settings}}}},
            {"outbounds", QJsonArray{QJsonObject{{"protocol", "freedom"}, {"tag", "direct"}}}},
            {"log", QJsonObject{{"loglevel", "warning"}}},
            {"env", QJsonObject{{"xray.location.asset", assetDir}}}};
        return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
    }
    QString config() const { return config(geoDir()); }

    // Places the stand-in core and driver file into a directory.
    void installInto(const QString &dir)
    {
        // QVERIFY returns from this helper alone: the test is marked as failed, but the caller
        // carries on with its next line.
        QVERIFY(QDir().mkpath(dir));
        for (const char *name : {"xray.exe", "wintun.dll"}) {
            // QFile::copy refuses to overwrite, so an existing target has to go first. The result
            // of remove is ignored because the file is normally absent.
            QFile::remove(QDir(dir).filePath(QLatin1String(name)));
            QVERIFY(QFile::copy(QDir(kSim).filePath(QLatin1String(name)), QDir(dir).filePath(QLatin1String(name))));
        }
    }

    // Both system tools are replaced before the engine is handed out; otherwise a start or stop
    // would run the machine's own netsh and PowerShell. The constructor already acts on the
    // support directory, removing a leftover configuration, so files a test wants the engine to
    // find have to be written before this call.
    std::unique_ptr<WindowsVpnEngine> makeEngine(const QString &install = {})
    {
        auto engine = std::make_unique<WindowsVpnEngine>(install.isEmpty() ? _install : install, _support);
        engine->setNetshProgram(QDir(kSim).filePath(QStringLiteral("netsh")));
        engine->setPowershellProgram(QDir(kSim).filePath(QStringLiteral("powershell")));
        return engine;
    }

    // A core started behind the engine's back, as an earlier run would leave it.
    QProcess *startStray(const QString &install, const QString &adapter)
    {
        // Named after the adapter so that two strays do not share a file, and kept outside the
        // support directory, where the engine handles a configuration of its own.
        const QString cfg = QDir(_root->path()).filePath(adapter + QStringLiteral(".json"));
        QFile f(cfg);
        // QVERIFY expands to a return without a value and cannot be used in a function that
        // returns a pointer, so the failure is reported as null for the caller to check.
        if (!f.open(QIODevice::WriteOnly))
            return nullptr;
        f.write(config(geoDir(), adapter).toUtf8());
        f.close();
        auto *p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No engine stands between the test and this core, so the geo directory is passed in the
        // process environment as well as in the configuration.
        env.insert(QStringLiteral("XRAY_LOCATION_ASSET"), geoDir());
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QDir(install).filePath(QStringLiteral("xray.exe")), {"run", "-c", cfg});
        p->waitForStarted(5000);
        // Recorded whether or not the process started, so that cleanup() frees it in both cases.
        _strays.append(p);
        return p;
    }

    bool adapterUp(const QString &name = QStringLiteral("Quorvel")) const
    {
        QProcess netsh;
        netsh.start(QDir(kSim).filePath(QStringLiteral("netsh")), {"interface", "ipv4", "show", "subinterfaces"});
        netsh.waitForFinished(5000);
        return qv::parseNetshCounters(QString::fromUtf8(netsh.readAllStandardOutput()), name).has_value();
    }

    // Changes the behaviour of a core that is already running, which the environment can no longer
    // do. Several commands can go in one call, separated by line breaks.
    void control(const QByteArray &command) { QVERIFY(qvtest::sendSimCoreCommand(_state, command)); }

private slots:
    void init()
    {
        _root = std::make_unique<QTemporaryDir>();
        QVERIFY(_root->isValid());
        // Resolves symbolic links in the temporary path. Cores are looked up, and ended by the
        // clean-up script, by their full path, so both sides have to use the same spelling.
        const QString base = QFileInfo(_root->path()).canonicalFilePath();
        // The space makes every start and clean-up in this class work with a path that breaks if
        // it is passed on unquoted.
        _install = base + QStringLiteral("/Quorvel app");
        _support = base + QStringLiteral("/support");
        _state = base + QStringLiteral("/sim-state");
        installInto(_install);
        QVERIFY(QDir().mkpath(geoDir()));
        for (const char *name : {"geoip.dat", "geosite.dat"}) {
            QFile f(QDir(geoDir()).filePath(QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(2048, 'g'));
        }
        _timings = std::make_unique<qvtest::ShortTimings>();
        // How long stop waits for a core that does not react to the request to end before it
        // leaves it to the clean-up script.
        _timings->t.stopWait = 300ms;
        // Under Wine a netsh run is a process start of a second or more, and
        // more on a busy machine: a run cut off by its time-out has counted
        // its reading in the stand-in, and the next sample would carry two.
        if (qvtest::underWine())
            _timings->t.netshTimeout = 10s;
        // Has to come before the assignments below: the adapter delay and both steps are in the
        // list too, and clearing afterwards would wipe out their defaults.
        for (const char *name : kSimEnv)
            qunsetenv(name);
        qputenv("QV_SIMCORE_STATE", _state.toUtf8());
        qputenv("QV_SIMCORE_SLEEP_SCALE", "0");
        // The adapter appears shortly after the core starts. Tests override this with -1 for an
        // adapter that never comes, or with a longer delay to have time to look at a start in
        // progress.
        qputenv("QV_SIMCORE_ADAPTER_DELAY_MS", "30");
        qputenv("QV_SIMCORE_STEP_IN", QByteArray::number(kStepIn));
        qputenv("QV_SIMCORE_STEP_OUT", QByteArray::number(kStepOut));
    }

    void cleanup()
    {
        // Strays go first, because one of them may run from _install and would keep the process
        // check below from passing. Each is waited for before it is deleted, as QProcess complains
        // when it is destroyed with its process still running.
        for (QProcess *p : std::as_const(_strays)) {
            p->kill();
            p->waitForFinished(3000);
            delete p;
        }
        _strays.clear();
        // Nothing of a test may outlive it.
        QTRY_VERIFY_WITH_TIMEOUT(processesOf(QDir(_install).filePath(QStringLiteral("xray.exe"))).isEmpty(), 3000);
        _timings.reset();
        // Removed after the processes are gone: Windows does not delete a program file that is
        // still running.
        _root.reset();
    }

    void startSamplesAndAdapterLoss()
    {
        auto engine = makeEngine();
        QList<VpnStats> samples;
        connect(engine.get(), &qv::VpnEngine::stats, this, [&](VpnStats s) { samples.append(s); });

        const auto started = qvtest::run(engine->start(config()));
        QVERIFY2(started.ok(), qPrintable(started.errorText()));
        // Once start has completed, the core has read its configuration and the file must be gone.
        QVERIFY(!QFile::exists(configPath()));
        QVERIFY(readFile(logPath()).contains("Xray stand-in started"));
        QCOMPARE(processesOf(QDir(_install).filePath("xray.exe")).size(), 1);

        // The first reading only sets the baseline: every sample carries
        // exactly one reading's growth, never the cumulative count.
        QVERIFY(waitUntil([&] { return samples.size() >= 3; }));
        for (const VpnStats &s : std::as_const(samples)) {
            QVERIFY(s.alive);
            QCOMPARE(s.bytesIn, kStepIn);
            QCOMPARE(s.bytesOut, kStepOut);
        }

        // Asked while it samples. The stand-in advances its counters on every
        // reading, this one included, so the sample around it may carry two
        // steps: asked here, before the stall, whose first sample (no growth
        // in) cannot span this reading.
        QCOMPARE(qvtest::runValue(engine->isRunning()).second, std::optional<bool>(true));

        // Traffic out, none in.
        control("stall");
        QVERIFY(waitUntil([&] { return samples.last().bytesIn == 0; }));
        // The wait above ended on the newest sample, so the first stalled one has index
        // stalledFrom - 1. With 5 samples at this point the loop below begins at index 4 and
        // covers at least three samples.
        const qsizetype stalledFrom = samples.size();
        QVERIFY(waitUntil([&] { return samples.size() >= stalledFrom + 2; }));
        for (qsizetype i = stalledFrom - 1; i < samples.size(); ++i)
            QCOMPARE(samples.at(i).bytesOut, kStepOut);

        // Counters that fall (a re-created adapter) give 0, not a negative count.
        control("idle\nreset");
        // Growth has to stop for this wait to succeed. The reset itself is covered by the range
        // check below: if the last reading was 3000 and the next is 0, the difference of -3000
        // must arrive as 0.
        QVERIFY(waitUntil([&] { return samples.last().bytesOut == 0; }));
        control("flow");
        QVERIFY(waitUntil([&] { return samples.last().bytesIn == kStepIn; }));
        // Covers every sample since the stall. The upper bound catches a cumulative count reported
        // as growth, the lower one a negative difference.
        for (const VpnStats &s : samples.sliced(stalledFrom - 1)) {
            QVERIFY(s.bytesIn >= 0 && s.bytesIn <= kStepIn);
            QVERIFY(s.bytesOut >= 0 && s.bytesOut <= kStepOut);
        }

        // The adapter vanishes: one final sample, then nothing; the core keeps running.
        control("drop");
        QVERIFY(waitUntil([&] { return !samples.last().alive; }));
        const qsizetype total = samples.size();
        QCOMPARE(samples.last().bytesIn, 0);
        QCOMPARE(samples.last().bytesOut, 0);
        // Sampling that went on would deliver about four more samples in this time, so an
        // unchanged count shows that the loss was reported once.
        qvtest::spin(_timings->t.statsPeriod * 4);
        QCOMPARE(samples.size(), total);
        QCOMPARE(processesOf(QDir(_install).filePath("xray.exe")).size(), 1);

        QVERIFY(qvtest::run(engine->stop()).ok());
        QVERIFY(processesOf(QDir(_install).filePath("xray.exe")).isEmpty());
        QVERIFY(readFile(routesPath()).trimmed().isEmpty());
        // The value is an optional: comparing it with an engaged false also fails when the call
        // gave no answer, which a plain truth test would take for "not running".
        QCOMPARE(qvtest::runValue(engine->isRunning()).second, std::optional<bool>(false));
    }

    void stopEndsSamplingAndCleansUp()
    {
        auto engine = makeEngine();
        int count = 0;
        connect(engine.get(), &qv::VpnEngine::stats, this, [&](VpnStats) { ++count; });
        QVERIFY(qvtest::run(engine->start(config())).ok());
        QVERIFY(readFile(routesPath()).contains("0.0.0.0/0\tQuorvel"));
        QVERIFY(waitUntil([&] { return count >= 1; }));

        QVERIFY(qvtest::run(engine->stop()).ok());
        const int atStop = count;
        // A timer still running would add about four samples here, well above the single one
        // tolerated below.
        qvtest::spin(_timings->t.statsPeriod * 4);
        QVERIFY(count <= atStop + 1); // at most one sample already on its way
        QVERIFY(processesOf(QDir(_install).filePath("xray.exe")).isEmpty());
        QVERIFY(!adapterUp());
        QVERIFY(readFile(routesPath()).trimmed().isEmpty());
        // Stop again: nothing to do, still completes.
        QVERIFY(qvtest::run(engine->stop()).ok());
    }

    void oneNetshRunAtATime()
    {
        if (qvtest::underWine())
            QSKIP("Under Wine each netsh run takes a process start of a second or more, so three readings do "
                  "not arrive within the test's wait");
        auto engine = makeEngine();
        int count = 0;
        connect(engine.get(), &qv::VpnEngine::stats, this, [&](VpnStats) { ++count; });
        QVERIFY(qvtest::run(engine->start(config())).ok());
        // Each reading takes several sampling periods.
        qputenv("QV_SIMCORE_NETSH_DELAY_MS", "150");
        const QString logFile = QDir(_state).filePath("netsh.log");
        // Drops the runs logged while start was probing for the adapter, so the pairs read below
        // come from sampling.
        QFile::remove(logFile);
        QVERIFY(waitUntil([&] { return count >= 3; }));
        QVERIFY(qvtest::run(engine->stop()).ok());

        QList<std::pair<qint64, qint64>> runs;
        // Each line holds the begin and end time of one run. The empty piece after the last line
        // break has a single field and is skipped by the size check.
        for (const QByteArray &line : readFile(logFile).split('\n'))
            if (const auto f = line.split(' '); f.size() == 2)
                runs.append({f.at(0).toLongLong(), f.at(1).toLongLong()});
        // Three samples take four readings, because the first one only sets the baseline.
        QVERIFY(runs.size() >= 4);
        // Sorted by begin time, each run must begin no earlier than its predecessor ended: 100-250
        // followed by 250-400 passes, 100-250 followed by 160-310 fails.
        std::sort(runs.begin(), runs.end());
        for (qsizetype i = 1; i < runs.size(); ++i)
            QVERIFY2(runs.at(i).first >= runs.at(i - 1).second, "two netsh runs overlapped");
    }

    void stopDropsReadingInFlight()
    {
        auto engine = makeEngine();
        QList<VpnStats> samples;
        connect(engine.get(), &qv::VpnEngine::stats, this, [&](VpnStats s) { samples.append(s); });
        QVERIFY(qvtest::run(engine->start(config())).ok());
        // Slow readings: one is still running when stop has ended the core,
        // and would find the adapter gone.
        qputenv("QV_SIMCORE_NETSH_DELAY_MS", "200");
        QVERIFY(waitUntil([&] { return samples.size() >= 1; }));
        // The next reading starts within one period and runs for 200 ms.
        qvtest::spin(_timings->t.statsPeriod + 40ms);
        QVERIFY(qvtest::run(engine->stop()).ok());
        // Longer than the 200 ms a reading takes, so the one cut off by stop has time to finish.
        // If its result were still reported, a sample with alive false would show up in the list.
        qvtest::spin(500ms);
        for (const VpnStats &s : std::as_const(samples))
            QVERIFY(s.alive);
    }

    void samplingOutlivesAFailedReading()
    {
        qvtest::TempPlatform platform(qvtest::TempPlatform::Keychain::Memory);
        qv::ErrorLog::install();
        // The log is shared by the whole process, and the entries counted below must come from
        // this test.
        qv::ErrorLog::clear();
        auto engine = makeEngine();
        int count = 0;
        connect(engine.get(), &qv::VpnEngine::stats, this, [&](VpnStats) { ++count; });
        QVERIFY(qvtest::run(engine->start(config())).ok());
        QVERIFY(waitUntil([&] { return count >= 1; }));

        // Takes effect at the next reading while sampling goes on; no restart is needed.
        engine->setNetshProgram(QDir(_root->path()).filePath("no-such-netsh"));
        // One entry would only show that a failure is logged. The second shows that sampling tried
        // again after the first.
        QVERIFY(waitUntil([&] { return qv::ErrorLog::recent().size() >= 2; }));
        QVERIFY(qv::ErrorLog::recent().constLast().contains("no-such-netsh"));
        const int before = count;

        engine->setNetshProgram(QDir(kSim).filePath(QStringLiteral("netsh")));
        QVERIFY(waitUntil([&] { return count >= before + 2; }));
        QVERIFY(qvtest::run(engine->stop()).ok());
    }

    void stopOnFreshEngine()
    {
        QVERIFY(QDir().mkpath(_support));
        QFile leftover(configPath());
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.write("{}");
        leftover.close();
        QFile routes(routesPath());
        QVERIFY(QDir().mkpath(_state) && routes.open(QIODevice::WriteOnly));
        // One route of the tunnel's adapter and one of a foreign adapter: the clean-up has to
        // remove the first and leave the second exactly as it was.
        routes.write("0.0.0.0/0\tQuorvel\n10.0.0.0/8\tEthernet\n");
        routes.close();

        auto engine = makeEngine();
        QVERIFY(qvtest::run(engine->stop()).ok());
        QVERIFY(!QFile::exists(configPath()));
        QCOMPARE(readFile(routesPath()), QByteArray("10.0.0.0/8\tEthernet\n"));
        QCOMPARE(QString::fromUtf8(readFile(QDir(_state).filePath("powershell.log"))).trimmed(),
                 WindowsVpnEngine::cleanupScript(_install));
    }

    void restartReplacesEarlierRun()
    {
        auto engine = makeEngine();
        const QString core = QDir(_install).filePath("xray.exe");
        QVERIFY(qvtest::run(engine->start(config())).ok());
        const auto first = processesOf(core);
        QCOMPARE(first.size(), 1);
        QVERIFY(readFile(logPath()).contains(QByteArray::number(first.first())));

        // Started again without a stop in between: the engine itself has to end the first core,
        // which the single process with a new id shows.
        QVERIFY(qvtest::run(engine->start(config())).ok());
        const auto second = processesOf(core);
        QCOMPARE(second.size(), 1);
        QVERIFY(second.first() != first.first());
        // The log holds the new run only.
        QVERIFY(readFile(logPath()).contains(QByteArray::number(second.first())));
        // Searches for the whole "(pid N)" text because bare digits could match inside another
        // number, for example 412 in 4123, and fail the test wrongly.
        QVERIFY(!readFile(logPath()).contains("(pid " + QByteArray::number(first.first()) + ")"));
        QVERIFY(qvtest::run(engine->stop()).ok());
    }

    void stopDuringAdapterWaitCancels()
    {
        qputenv("QV_SIMCORE_ADAPTER_DELAY_MS", "-1");
        auto engine = makeEngine();
        Background start(engine->start(config()));
        // The core's own line in the log shows that it was launched, so from here start can only
        // be waiting for the adapter, which never appears.
        QVERIFY(waitUntil([&] { return QFile::exists(logPath()) && readFile(logPath()).contains("started"); }));
        QVERIFY(!start.outcome.finished);

        QVERIFY(qvtest::run(engine->stop()).ok());
        QVERIFY(waitUntil([&] { return start.outcome.finished; }, 3s));
        // The cancelled start must end with its own error, not with the one for an adapter that
        // did not come. The expected text means "Connection cancelled".
        const auto *error = start.outcome.as<qv::VpnStartError>();
        QVERIFY2(error, qPrintable(start.outcome.errorText()));
        QCOMPARE(error->message, QStringLiteral("Подключение отменено"));
        QVERIFY(!QFile::exists(configPath()));
    }

    void missingOrBrokenProgramFiles_data()
    {
        QTest::addColumn<QString>("file");
        // Chooses between two messages: a missing file asks the user to reinstall, while a file
        // that is present but cannot be run asks for a start as administrator.
        QTest::addColumn<bool>("removeIt"); // else: present but not executable
        QTest::addColumn<QString>("message");
        QTest::newRow("no xray.exe") << "xray.exe" << true
                                     << QStringLiteral("Не хватает файлов программы. Переустановите Quorvel");
        QTest::newRow("no wintun.dll") << "wintun.dll" << true
                                       << QStringLiteral("Не хватает файлов программы. Переустановите Quorvel");
        QTest::newRow("xray.exe cannot run")
            << "xray.exe" << false
            << QStringLiteral("Не удалось запустить VPN. Запустите Quorvel от имени администратора");
    }
    void missingOrBrokenProgramFiles()
    {
        QFETCH(QString, file);
        QFETCH(bool, removeIt);
        QFETCH(QString, message);
        if (!removeIt && QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows)
            QSKIP("Windows files have no execute permission to take away");
        const QString path = QDir(_install).filePath(file);
        if (removeIt)
            QVERIFY(QFile::remove(path));
        else
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

        auto engine = makeEngine();
        const auto outcome = qvtest::run(engine->start(config()));
        // as() gives null when there is no error or one of another type, so the check on the next
        // line has to come before the message is read.
        const auto *error = outcome.as<qv::VpnStartError>();
        QVERIFY2(error, qPrintable(outcome.errorText()));
        QCOMPARE(error->message, message);
        QVERIFY(!QFile::exists(configPath()));
    }

    void coreThatDoesNotComeUp_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        // The lower bound shows that the failure was not reported before the core exited, the
        // upper one that start noticed the exit and did not sit out the wait for the adapter.
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        // Probes of 150 ms: the full wait would take at least 6 s.
        QTest::newRow("fails at once") << QByteArray("QV_SIMCORE_FAIL") << QByteArray("1") << 0 << 3000;
        QTest::newRow("exits after a moment")
            << QByteArray("QV_SIMCORE_EXIT_AFTER_MS") << QByteArray("250") << 250 << 3000;
        QTest::newRow("unreadable geo files")
            << QByteArray("XRAY_LOCATION_ASSET") << QByteArray("/nonexistent") << 0 << 3000;
    }
    void coreThatDoesNotComeUp()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(int, minMs);
        if (qvtest::underWine())
            QSKIP("Under Wine a process start takes seconds on a busy machine, past the bounds this row measures");
        QFETCH(int, maxMs);
        _timings->t.adapterProbe = 150ms;
        // Without an adapter to find, the exit of the core is the only thing that can end start
        // within the upper bound.
        qputenv("QV_SIMCORE_ADAPTER_DELAY_MS", "-1");
        qputenv(variable.constData(), value);
        auto engine = makeEngine();
        QString cfg = config();
        if (variable == "XRAY_LOCATION_ASSET")
            cfg = config(QString::fromUtf8(value)); // the configuration names the directory
        QElapsedTimer t;
        t.start();
        const auto outcome = qvtest::run(engine->start(cfg));
        const qint64 elapsed = t.elapsed();
        // Unset before the checks, because a failing check returns from the function at once. The
        // asset variable is not in kSimEnv, so init() would not clear it for the next test.
        qunsetenv(variable.constData());
        const auto *error = outcome.as<qv::VpnStartError>();
        QVERIFY2(error, qPrintable(outcome.errorText()));
        QCOMPARE(error->message,
                 QStringLiteral("VPN не запустился. Закройте другие VPN-программы и попробуйте ещё раз"));
        QVERIFY2(elapsed >= minMs && elapsed < maxMs, qPrintable(QString::number(elapsed)));
        QVERIFY(!QFile::exists(configPath()));
        QVERIFY(readFile(logPath()).contains("Failed to start") || readFile(logPath()).contains("simulated exit"));
    }

    void adapterNeverAppearsUsesTheWholeWait()
    {
        if (qvtest::underWine())
            QSKIP("Each of the ten probes starts netsh, a second or more under Wine on a busy machine: the run "
                  "outlasts the task watchdog");
        qputenv("QV_SIMCORE_ADAPTER_DELAY_MS", "-1");
        _timings->t.adapterProbes = 10;
        auto engine = makeEngine();
        QElapsedTimer t;
        t.start();
        const auto outcome = qvtest::run(engine->start(config()));
        const auto *error = outcome.as<qv::VpnStartError>();
        QVERIFY2(error, qPrintable(outcome.errorText()));
        QCOMPARE(error->message,
                 QStringLiteral("VPN не запустился. Закройте другие VPN-программы и попробуйте ещё раз"));
        // The counterpart of coreThatDoesNotComeUp: while the core is alive, start must use up all
        // ten probes and not give up early.
        QVERIFY(t.elapsed() >= 10 * _timings->t.adapterProbe.count());
        QVERIFY(!QFile::exists(configPath()));
    }

    void configurationThatIsNotAnObject()
    {
        auto engine = makeEngine();
        // Valid JSON, but an array where an object is needed. The error must be of another type
        // than VpnStartError, which the other tests use for failures with a message for the user.
        const auto outcome = qvtest::run(engine->start(QStringLiteral("[1, 2]")));
        QVERIFY(outcome.finished && outcome.error && !outcome.as<qv::VpnStartError>());
        QVERIFY(processesOf(QDir(_install).filePath("xray.exe")).isEmpty());
        // Checked before it is written: it never reaches the disk.
        QVERIFY(!QFile::exists(configPath()));
        QVERIFY(qvtest::run(engine->stop()).ok());
        QVERIFY(!QFile::exists(configPath()));
    }

    // The configuration holds the server's credentials: only its owner can
    // read it while it exists, and a copy left by a killed run goes at once.
    void configurationIsPrivateAndNeverLeftBehind()
    {
        QVERIFY(QDir().mkpath(_support));
        {
            QFile leftover(configPath());
            QVERIFY(leftover.open(QIODevice::WriteOnly));
            leftover.write("{\"secret\":1}");
        }
        auto engine = makeEngine();
        // No start or stop has run yet, so it is the constructor that removes the leftover.
        QVERIFY(!QFile::exists(configPath()));

        // Keeps start waiting for the adapter with the configuration still on disk, which leaves
        // time to look at its permissions.
        qputenv("QV_SIMCORE_ADAPTER_DELAY_MS", "400");
        Background start(engine->start(config()));
        // Also ends when start has finished, so a start that fails early is reported by the next
        // check at once and not after the full limit.
        QVERIFY(waitUntil([&] { return QFile::exists(configPath()) || start.outcome.finished; }));
        QVERIFY(QFile::exists(configPath()));
        // Windows has no group and other bits (Qt reports them from the
        // read-only flag): there the user's own profile folder keeps it private.
        if (QOperatingSystemVersion::currentType() != QOperatingSystemVersion::Windows)
            QCOMPARE(QFile::permissions(configPath()) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(waitUntil([&] { return start.outcome.finished; }));
        QVERIFY2(start.outcome.ok(), qPrintable(start.outcome.errorText()));
        QVERIFY(!QFile::exists(configPath()));
        QVERIFY(qvtest::run(engine->stop()).ok());
    }

    // The core's log names the servers it talks to: only its owner can read
    // it, also when an earlier version left one readable by everybody.
    void coreLogIsPrivate_data()
    {
        QTest::addColumn<bool>("leftReadable");
        QTest::newRow("first start") << false;
        QTest::newRow("readable log left behind") << true;
    }
    void coreLogIsPrivate()
    {
        if (QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows)
            QSKIP("Windows has no group and other bits (Qt reports them from the read-only flag)");
        QFETCH(bool, leftReadable);
        QVERIFY(QDir().mkpath(_support));
        // Opening an existing file for writing keeps its permissions, so a start that merely
        // emptied this log would leave it readable by group and others.
        if (leftReadable) {
            QFile old(logPath());
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an earlier run\n");
            old.close();
            QVERIFY(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                       QFileDevice::ReadOther));
        }
        auto engine = makeEngine();
        QVERIFY(qvtest::run(engine->start(config())).ok());
        QVERIFY(QFile::exists(logPath()));
        // Qt reports the access of the current user in bits of its own next to the owner's. They
        // are masked out so that the comparison covers owner, group and others.
        QCOMPARE(QFile::permissions(logPath()) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(!readFile(logPath()).contains("an earlier run"));
        QVERIFY(qvtest::run(engine->stop()).ok());
    }

    // An engine destroyed with the tunnel up (no stop first) ends the core
    // and runs the same clean-up: no routes, no adapter, no configuration.
    void destroyedWhileUpCleansUp()
    {
        auto engine = makeEngine();
        QVERIFY(qvtest::run(engine->start(config())).ok());
        QVERIFY(readFile(routesPath()).contains("0.0.0.0/0\tQuorvel"));
        // The checks follow without any wait, so the destructor has to finish the whole clean-up
        // before it returns.
        engine.reset();
        QVERIFY(processesOf(QDir(_install).filePath("xray.exe")).isEmpty());
        QVERIFY(!readFile(routesPath()).contains("\tQuorvel"));
        QVERIFY(!QFile::exists(configPath()));
    }

    // Hung or failing system tools: every wait on them is bounded, and a
    // failed clean-up is kept in the error log with what PowerShell said.
    void hostileTools_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        // Tells a tool that hangs, which makes start fail, from a clean-up that is refused, which
        // is logged while start goes on.
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QString>("failure"); // in the start's error, or in the error log
        QTest::newRow("netsh hangs") << QByteArray("QV_SIMCORE_NETSH_DELAY_MS") << QByteArray("60000") << false
                                     << "netsh";
        QTest::newRow("powershell hangs")
            << QByteArray("QV_SIMCORE_PS_DELAY_MS") << QByteArray("60000") << false << "powershell";
        QTest::newRow("clean-up denied") << QByteArray("QV_SIMCORE_PS_DENY") << QByteArray("1") << true
                                         << "Access is denied";
    }
    void hostileTools()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(bool, starts);
        QFETCH(QString, failure);
        qvtest::TempPlatform platform(qvtest::TempPlatform::Keychain::Memory);
        qv::ErrorLog::install();
        qv::ErrorLog::clear();
        // Under Wine a process start alone takes a second or more: the
        // time-outs leave room for it, still far below the tools' delay.
        const bool slowStarts = qvtest::underWine();
        _timings->t.netshTimeout = slowStarts ? 3000ms : 300ms;
        _timings->t.cleanupTimeout = slowStarts ? 3000ms : 300ms;
        qputenv(variable.constData(), value);
        auto engine = makeEngine();

        QElapsedTimer clock;
        clock.start();
        // The limit lies above the bound checked two lines down, so a start that is merely late
        // fails on the measured time and not as unfinished.
        const auto outcome = qvtest::run(engine->start(config()), slowStarts ? 40s : 10s);
        QVERIFY(outcome.finished);
        QVERIFY(clock.elapsed() < (slowStarts ? 30000 : 5000)); // far below the tool's own delay (60 s)
        QCOMPARE(outcome.ok(), starts);
        if (!starts) {
            QVERIFY2(outcome.errorText().contains(failure), qPrintable(outcome.errorText()));
        } else {
            // Start succeeded in this row, so the refused clean-up can be seen only in the error
            // log; its newest entry has to carry PowerShell's own words.
            QVERIFY(waitUntil([&] { return !qv::ErrorLog::recent().isEmpty(); }));
            QVERIFY2(qv::ErrorLog::recent().constLast().contains(failure),
                     qPrintable(qv::ErrorLog::recent().join('\n')));
            QVERIFY(qvtest::run(engine->stop()).ok());
        }
        QVERIFY(!QFile::exists(configPath()));
        // The tools work again from here on, so the final stop can clean up fully whatever the row
        // left behind.
        qunsetenv(variable.constData());
        QVERIFY(qvtest::run(engine->stop()).ok());
        QVERIFY(processesOf(QDir(_install).filePath("xray.exe")).isEmpty());
    }

    void netshThatCannotRunLeavesNothingBehind()
    {
        auto engine = makeEngine();
        engine->setNetshProgram(QDir(_root->path()).filePath("no-such-netsh"));
        // Unlike a reading that fails during sampling, a netsh that cannot be run ends the start.
        // The error names the program, and both the core and the configuration must be gone.
        const auto outcome = qvtest::run(engine->start(config()));
        QVERIFY(outcome.finished && outcome.error && !outcome.as<qv::VpnStartError>());
        QVERIFY(outcome.errorText().contains("no-such-netsh"));
        QVERIFY(!QFile::exists(configPath()));
        QVERIFY(processesOf(QDir(_install).filePath("xray.exe")).isEmpty());
    }

    void adoptsCoreOfEarlierRun()
    {
        QProcess *stray = startStray(_install, QStringLiteral("Quorvel"));
        QVERIFY(stray);
        // These readings advance the counters before the engine exists, so its first reading meets
        // counters that are already above zero.
        QVERIFY(waitUntil([&] { return adapterUp(); }));

        auto engine = makeEngine();
        QList<VpnStats> samples;
        connect(engine.get(), &qv::VpnEngine::stats, this, [&](VpnStats s) { samples.append(s); });
        QCOMPARE(qvtest::runValue(engine->isRunning()).second, std::optional<bool>(true));
        QVERIFY(waitUntil([&] { return samples.size() >= 2; }));
        // The first sample is one step although the counters had grown before: the engine takes
        // its own first reading as the baseline. The samples arrive without a start, after
        // isRunning() has found the core.
        QCOMPARE(samples.first().bytesIn, kStepIn);

        // The engine holds no process of it: the clean-up script ends it.
        QVERIFY(qvtest::run(engine->stop()).ok());
        QVERIFY(waitUntil([&] { return stray->state() == QProcess::NotRunning; }, 3s));
        QCOMPARE(qvtest::runValue(engine->isRunning()).second, std::optional<bool>(false));
    }

    void cleanupMatchesInstallPathWithQuotes_data()
    {
        // Names that are awkward inside a single-quoted PowerShell string: an apostrophe ends the
        // string unless doubled, PowerShell accepts typographic quotes as quotes too, and the
        // dollar sign and semicolon gain a meaning as soon as the quoting breaks.
        QTest::addColumn<QString>("folder");
        QTest::newRow("apostrophe") << QStringLiteral("O'Brien's Quorvel");
        QTest::newRow("typographic quote") << QStringLiteral("Quorvel’s copy");
        QTest::newRow("dollar and semicolon") << QStringLiteral("$env;x Quorvel");
    }
    void cleanupMatchesInstallPathWithQuotes()
    {
        QFETCH(QString, folder);
        const QString install = QFileInfo(_root->path()).canonicalFilePath() + QLatin1Char('/') + folder;
        installInto(install);
        // A core elsewhere that must survive the clean-up.
        const QString other = QFileInfo(_root->path()).canonicalFilePath() + QStringLiteral("/other");
        installInto(other);
        // Runs a program of the same name from another directory with another adapter, so a
        // clean-up that matched by process name alone would end it. It is started before the
        // variable below is set and therefore does not inherit it.
        QProcess *decoy = startStray(other, QStringLiteral("Decoy"));
        QVERIFY(decoy);

        // The core ignores SIGTERM: stop gives up waiting after stopWait and
        // the clean-up script has to find it by its path.
        qputenv("QV_SIMCORE_IGNORE_TERM", "1");
        auto engine = makeEngine(install);
        QVERIFY(qvtest::run(engine->start(config())).ok());
        QCOMPARE(processesOf(QDir(install).filePath("xray.exe")).size(), 1);
        QVERIFY(qvtest::run(engine->stop()).ok());
        QVERIFY(waitUntil([&] { return processesOf(QDir(install).filePath("xray.exe")).isEmpty(); }, 3s));
        QVERIFY(!adapterUp());
        QVERIFY(readFile(routesPath()).trimmed().isEmpty() || !readFile(routesPath()).contains("\tQuorvel"));
        // Checked after the engine's core is gone, so the script has done its work by now and has
        // passed over the decoy.
        QCOMPARE(decoy->state(), QProcess::Running);
        QVERIFY(adapterUp(QStringLiteral("Decoy")));
    }

    void cleanupScriptText()
    {
        // Fixes the exact text: slashes turn into backslashes, and the apostrophe is doubled, so
        // O'Neil becomes O''Neil inside the quotes. The process is ended before the routes are
        // removed, with a pause between the two steps.
        QCOMPARE(WindowsVpnEngine::cleanupScript(QStringLiteral("C:/Program Files/O'Neil/Quorvel")),
                 QStringLiteral("Get-Process xray -ErrorAction SilentlyContinue | Where-Object { $_.Path -eq "
                                "'C:\\Program Files\\O''Neil\\Quorvel\\xray.exe' } | Stop-Process -Force; "
                                "Start-Sleep -Milliseconds 800; Remove-NetRoute -InterfaceAlias 'Quorvel' "
                                "-Confirm:$false -ErrorAction SilentlyContinue"));
    }
};

// Creates an application object without a GUI, which the engine's processes and timers need. The
// moc file is included below because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(WindowsEngineTest)
#include "test_windows_engine.moc"
