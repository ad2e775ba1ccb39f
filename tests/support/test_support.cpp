#include "support/test_support.h"

#include "support/host_path.h"

#include "base/async.h"
#include "platform/network.h"
#include "state/error_log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>
#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace qvtest {

QString Outcome::errorText() const
{
    return qv::ErrorLog::textOf(error);
}

Outcome run(QCoro::Task<> task, std::chrono::milliseconds watchdog)
{
    // Shared between run() and the wrapper coroutine, so a task that outlives the watchdog still
    // writes into live memory.
    struct State {
        Outcome outcome;
        QPointer<QEventLoop> loop; // gone when the watchdog gave up on the task
    };
    auto state = std::make_shared<State>();
    // The lambda captures nothing and takes its arguments by value: they are kept in the coroutine
    // frame, while captures would be gone with the lambda.
    auto wrapper = [](QCoro::Task<> t, std::shared_ptr<State> st) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            st->outcome.error = std::current_exception();
        }
        st->outcome.finished = true;
        // The quit is posted, so the coroutine returns to the loop before the loop ends.
        if (QEventLoop *l = st->loop)
            QMetaObject::invokeMethod(l, &QEventLoop::quit, Qt::QueuedConnection);
    };
    auto running = wrapper(std::move(task), state);
    // The task starts at the call, so one that never suspends is finished already and needs no
    // loop.
    if (!state->outcome.finished) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer dog;
        dog.setSingleShot(true);
        QObject::connect(&dog, &QTimer::timeout, &loop, &QEventLoop::quit);
        dog.start(watchdog);
        loop.exec();
    }
    if (!state->outcome.finished)
        qWarning("task did not finish within the watchdog");
    return state->outcome;
}

void spin(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

bool sendSimCoreCommand(const QString &stateDirectory, const QByteArray &command, std::chrono::milliseconds wait)
{
    const QDir dir(stateDirectory);
    const QString target = dir.filePath(QStringLiteral("control"));
    // The process id keeps two test processes apart, as in control.1234.new; staying in the same
    // folder keeps the rename within one file system.
    const QString staged = dir.filePath(QStringLiteral("control.%1.new").arg(QCoreApplication::applicationPid()));
    {
        // The inner block closes the file, and so flushes it, before the rename. The size counts
        // the added newline: a 4-byte command must write 5.
        QFile f(staged);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(command + '\n') != command.size() + 1)
            return false;
    }
    QElapsedTimer clock;
    clock.start();
    // The rename refuses while an earlier command waits to be taken.
    while (!QFile::rename(staged, target)) {
        if (clock.elapsed() > wait.count()) {
            QFile::remove(staged);
            return false;
        }
        // Running the event loop here, instead of sleeping, keeps timers and sockets of the test
        // going.
        spin(10ms);
    }
    return true;
}

TempPlatform::TempPlatform(Keychain keychain)
    : services(_env->services)
{
    services.preferences = std::make_shared<qv::SettingsPreferences>(settingsFile());
    if (keychain == Keychain::Real)
        services.secureStorage = std::make_shared<qv::KeychainStorage>(
            QStringLiteral("Quorvel-test-%1").arg(QCoreApplication::applicationPid()));
    else
        services.secureStorage = std::make_shared<qv::MemorySecureStorage>();
    services.deviceChannel = std::make_shared<qv::DesktopDeviceChannel>();
    services.urlLauncher = std::make_shared<qv::RecordingUrlLauncher>();
    services.clipboard = std::make_shared<qv::MemoryClipboard>();
    services.blePeripheral = std::make_shared<qv::RecordingBlePeripheral>();
}

// The removal runs in the destructor body, while the override is still in force and the storage
// exists.
TempPlatform::~TempPlatform()
{
    // Leave nothing in the real keychain.
    if (services.secureStorage)
        run(services.secureStorage->remove(QStringLiteral("qv_token")), 5s);
}

void TempPlatform::reopenPreferences()
{
    services.preferences = std::make_shared<qv::SettingsPreferences>(settingsFile());
}

ShortTimings::ShortTimings()
    : t(_env->timings)
{
    // A fixture can still change single values afterwards, as SignedIn does with syncPeriod.
    t.syncPeriod = 150ms;
    t.apiTimeout = 1500ms;
    t.supportTimeout = 1500ms;
    t.restAfter = 300ms;
    t.linkTimeout = 1000ms;
    t.geoTimeout = 1000ms;
    t.adapterProbe = 20ms;
    t.statsPeriod = 60ms;
    t.stopWait = 1000ms;
    t.netshTimeout = 3000ms;
    t.cleanupTimeout = 5000ms;
    t.auroraTween = 60ms;
    t.paymentPeriod = 60ms;
}

DevServer::DevServer() = default;

DevServer::~DevServer()
{
    stop();
}

void DevServer::stop()
{
    if (_process.state() != QProcess::NotRunning) {
        _process.terminate();
        if (!_process.waitForFinished(3000)) {
            _process.kill();
            _process.waitForFinished(3000);
        }
    }
    // start() connects anew each time, so the old connection must go or they would pile up over
    // restarts.
    QObject::disconnect(_reading);
    // Requests still out to the service end now that it is gone; let the
    // coroutines waiting for them run out, so none is left suspended when
    // the test process ends.
    QElapsedTimer settle;
    settle.start();
    while (qv::EventWait::waiting() > 0 && settle.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool DevServer::start(const QStringList &extraArgs)
{
    // The Windows run under Wine shares one stand-in service, started beside
    // the tests (a Linux program): it goes back to its seeded state instead of
    // starting afresh, and takes no options.
    const QString shared = qEnvironmentVariable("QV_DEVSERVER_ORIGIN");
    if (!shared.isEmpty()) {
        if (!extraArgs.isEmpty())
            return false;
        _origin = shared;
        const auto [status, body] = request("POST", QStringLiteral("/dev/reset"));
        return status >= 200 && status < 300;
    }
    const QString program = devServerProgram();
    if (program.isEmpty())
        return false;
    // Port 0 lets the system pick a free port, which is then read from the output. The default
    // state file stays the same over stop() and start(), so a restart finds the earlier state.
    QStringList args{QStringLiteral("--port"), QStringLiteral("0")};
    if (!extraArgs.contains(QStringLiteral("--state")))
        args << QStringLiteral("--state") << devServerPath(stateFile());
    // Only the value after --state is a path to translate: in {"--state", "a.json"} that is index
    // 1, while index 0 passes unchanged.
    for (qsizetype i = 0; i < extraArgs.size(); ++i)
        args << (i > 0 && extraArgs.at(i - 1) == QStringLiteral("--state") ? devServerPath(extraArgs.at(i))
                                                                           : extraArgs.at(i));
    _output.clear();
    _origin.clear();
    _process.setProcessChannelMode(QProcess::SeparateChannels);
#ifdef Q_OS_LINUX
    // A test that aborts (a sanitizer's report) runs no destructor: the
    // service ends with the test instead of staying behind.
    _process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    _process.start(program, args);
    if (!_process.waitForStarted(5000))
        return false;
    static const QRegularExpression originRe(QStringLiteral(R"((http://127\.0\.0\.1:\d+))"));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
        _process.waitForReadyRead(200);
        // Output is gathered over the rounds, since the address may not come with the first read.
        _output += _process.readAllStandardOutput();
        const auto m = originRe.match(QString::fromUtf8(_output));
        if (m.hasMatch()) {
            _origin = m.captured(1);
            _reading = QObject::connect(&_process, &QProcess::readyReadStandardOutput, &_process,
                                        [this] { _output += _process.readAllStandardOutput(); });
            return true;
        }
        // A service that ends before printing its address fails at once instead of using up the 10
        // s.
        if (_process.state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

std::pair<int, QByteArray> DevServer::request(const QByteArray &verb, const QString &path, const QByteArray &body,
                                              const QList<std::pair<QByteArray, QByteArray>> &headers)
{
    QNetworkRequest req(QUrl(_origin + path));
    for (const auto &[k, v] : headers)
        req.setRawHeader(k, v);
    if (!body.isEmpty())
        req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = qv::network().sendCustomRequest(req, verb, body);
    // The answer has 5 s, and the watchdog 10 s, so the inner limit is the one to end a slow
    // request. Without an answer the status is 0, which no HTTP answer has.
    auto [outcome, answer] = runValue(qv::readAnswer(reply, 5s, qv::kGeoAnswerLimit), 10s);
    reply->deleteLater();
    if (!answer)
        return {0, {}};
    return {answer->status, answer->body};
}

} // namespace qvtest
