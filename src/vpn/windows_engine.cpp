#include "vpn/windows_engine.h"

#include "base/async.h"
#include "base/environment.h"
#include "base/errors.h"
#include "platform/end_requests.h"
#include "platform/paths.h"
#include "vpn/cleanup_script.h"
#include "vpn/netsh_counters.h"
#include "vpn/system_tools.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcessEnvironment>
#include <QStringDecoder>
#include <coroutine>
#include <exception>
#include <memory>
#include <stdexcept>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace qv {

const QString WindowsVpnEngine::kMissingFilesMessage =
    QStringLiteral("Не хватает файлов программы. Переустановите Quorvel");
const QString WindowsVpnEngine::kCannotStartMessage =
    QStringLiteral("Не удалось запустить VPN. Запустите Quorvel от имени администратора");
const QString WindowsVpnEngine::kNotStartedMessage =
    QStringLiteral("VPN не запустился. Закройте другие VPN-программы и попробуйте ещё раз");
const QString WindowsVpnEngine::kCancelledMessage = QStringLiteral("Подключение отменено");

// The sampling timer with its own two flags.
class WindowsVpnEngine::WatchTimer : public QTimer {
public:
    using QTimer::QTimer;
    bool firstReading = true;
    bool inFlight = false;
};

namespace {

// ------------------------------------------------------------ process waits

enum class Until { Started, Finished };

bool reached(const QProcess *process, Until until)
{
    return until == Until::Started ? process->state() != QProcess::Starting : process->state() == QProcess::NotRunning;
}

// Waits for a process to leave the starting state or to end, at most
// `timeout` (negative: no limit). A process deleted meanwhile ends the wait too.
QCoro::Task<> waitFor(QProcess *process, Until until, std::chrono::milliseconds timeout = std::chrono::milliseconds(-1))
{
    QPointer<QProcess> guard(process);
    // Named locals only: GCC 12 destroys temporaries of a co_await expression twice.
    EventWait::Ready ready = [guard, until] { return !guard || reached(guard, until); };
    EventWait::Arm arm = [guard, until](const std::shared_ptr<EventWait> &wait) {
        QProcess *p = guard;
        wait->connections << QObject::connect(p, &QProcess::stateChanged, [wait, p, until] {
            if (reached(p, until))
                wait->end();
        }) << QObject::connect(p, &QObject::destroyed, [wait] { wait->end(); });
    };
    QCoro::Task<bool> waiting = EventWait::until(std::move(ready), std::move(arm), timeout);
    co_await std::move(waiting);
}

// Console programs started by a windowed app get no console window of their own.
void hideConsole(QProcess &process)
{
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments *args) { args->flags |= CREATE_NO_WINDOW; });
#else
    Q_UNUSED(process);
#endif
}

// One finished run of a system tool.
struct ToolRun {
    int exitCode = 0;
    bool crashed = false;
    QByteArray output; // standard output, with standard error when merged
};

// Runs a program to completion, at most `timeout`. Throws when the program
// cannot be started at all, and when it has not ended in time (it is killed
// then, so a hung tool never holds up a start, a stop or a sample).
QCoro::Task<ToolRun> runTool(QString program, QStringList arguments, std::chrono::milliseconds timeout,
                             bool mergeErrors = false)
{
    QProcess process;
    hideConsole(process);
    process.setStandardInputFile(QProcess::nullDevice());
    if (mergeErrors)
        process.setProcessChannelMode(QProcess::MergedChannels);
    else
        process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);
    co_await waitFor(&process, Until::Started, timeout);
    if (process.state() == QProcess::NotRunning && process.error() == QProcess::FailedToStart)
        throw std::runtime_error(
            QStringLiteral("не удалось запустить %1: %2").arg(program, process.errorString()).toStdString());
    co_await waitFor(&process, Until::Finished, timeout);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000); // a killed process ends at once
        throw std::runtime_error(QStringLiteral("%1 не завершился за %2 мс")
                                     .arg(QFileInfo(program).fileName())
                                     .arg(qint64(timeout.count()))
                                     .toStdString());
    }
    ToolRun run;
    run.exitCode = process.exitCode();
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.output = process.readAllStandardOutput();
    co_return run;
}

// Sends a failure that nothing above the engine sees to the error log.
void reportFailure(const QString &text)
{
    reportUncaught(std::make_exception_ptr(std::runtime_error(text.toStdString())));
}

// The text of "env"."xray.location.asset" of the configuration, if any.
// Throws when the configuration is not a JSON object or "env" is not one.
std::optional<QString> assetDirectoryOf(const QString &config)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(config.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error(("конфигурация VPN не читается: " + error.errorString()).toStdString());
    if (!doc.isObject())
        throw std::runtime_error("конфигурация VPN не является объектом JSON");
    const QJsonValue env = doc.object().value(QStringLiteral("env"));
    if (env.isUndefined() || env.isNull())
        return std::nullopt;
    if (!env.isObject())
        throw std::runtime_error("поле env конфигурации VPN не является объектом");
    const QJsonValue value = env.toObject().value(QStringLiteral("xray.location.asset"));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (value.isString())
        return value.toString();
    // Any other value as its JSON text.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// Opens a file for writing, emptied, readable and writable by its owner only.
// An earlier copy is removed first, so a file another version left readable
// by others is not reused and the new one is private from its first byte.
bool openOwnerOnly(QFile &file)
{
    QFile::remove(file.fileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

// Built outside the coroutines: GCC 12 cannot compile braced lists of
// QStringLiteral inside a coroutine body.
QStringList coreArguments(const QString &configPath)
{
    return {QStringLiteral("run"), QStringLiteral("-c"), QDir::toNativeSeparators(configPath)};
}

QStringList netshArguments()
{
    return {QStringLiteral("interface"), QStringLiteral("ipv4"), QStringLiteral("show"),
            QStringLiteral("subinterfaces")};
}

QStringList powershellArguments(const QString &script)
{
    return {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"), QStringLiteral("-Command"), script};
}

// One run of the core: its process, its log and whether it has ended.
struct CoreRun {
    QProcess *process = nullptr;
    QFile log;
    QStringDecoder outDecoder{QStringDecoder::Utf8};
    QStringDecoder errDecoder{QStringDecoder::Utf8};
    bool exited = false;

    void append(QStringDecoder &decoder, const QByteArray &bytes)
    {
        if (!log.isOpen() || bytes.isEmpty())
            return;
        // Malformed bytes become replacement characters; write errors are ignored.
        const QString text = decoder(bytes);
        log.write(text.toUtf8());
        log.flush();
    }
    void drain()
    {
        append(outDecoder, process->readAllStandardOutput());
        append(errDecoder, process->readAllStandardError());
    }
};

} // namespace

// ------------------------------------------------------------------ engine

WindowsVpnEngine::WindowsVpnEngine(QObject *parent)
    : WindowsVpnEngine(QString(), QString(), parent)
{
}

WindowsVpnEngine::WindowsVpnEngine(QString installDir, QString supportDir, QObject *parent)
    : VpnEngine(parent)
    , _installDir(std::move(installDir))
    , _supportDir(std::move(supportDir))
    , _netshProgram(systemToolPath(QStringLiteral("netsh")))
    , _powershellProgram(systemToolPath(QStringLiteral("powershell")))
{
    // A configuration left by a run that was killed while connecting holds
    // the server's credentials; nothing needs it any more.
    _deleteConfig();
}

WindowsVpnEngine::~WindowsVpnEngine()
{
    const bool tunnel = (_process && _process->state() != QProcess::NotRunning) || _watchTimer;
    if (_process) {
        _process->disconnect(this);
        if (_process->state() != QProcess::NotRunning) {
            _process->kill();
            _process->waitForFinished(int(timings().stopWait.count()));
        }
    }
    if (tunnel) {
        // Destroyed with the tunnel up (the app normally disconnects first):
        // the same clean-up as stop, waited for here since nothing can wait
        // for a destructor.
        QProcess ps;
        hideConsole(ps);
        ps.setStandardInputFile(QProcess::nullDevice());
        ps.setProcessChannelMode(QProcess::MergedChannels);
        ps.start(_powershellProgram, powershellArguments(cleanupScript(_binDir())), QIODevice::ReadOnly);
        if (!ps.waitForFinished(int(timings().cleanupTimeout.count()))) {
            ps.kill();
            ps.waitForFinished(1000);
        }
    }
    _deleteConfig();
}

QString WindowsVpnEngine::_binDir() const
{
    return _installDir.isEmpty() ? installDirectory() : _installDir;
}

QString WindowsVpnEngine::_dataDir() const
{
    return _supportDir.isEmpty() ? supportDirectory() : _supportDir;
}

QString WindowsVpnEngine::_configPath() const
{
    return QDir(_dataDir()).filePath(QStringLiteral("xray.json"));
}

QString WindowsVpnEngine::_logPath() const
{
    return QDir(_dataDir()).filePath(QStringLiteral("xray.log"));
}

QString WindowsVpnEngine::cleanupScript(const QString &installDir)
{
    return powershellCleanupScript(installDir, QString::fromLatin1(kTunnelAdapterName));
}

QCoro::Task<> WindowsVpnEngine::start(QString config)
{
    // Every wait below may outlive the engine (it is destroyed at shutdown):
    // after each one, a gone engine ends the start as cancelled.
    QPointer<WindowsVpnEngine> self(this);
    _stopRequested = false;
    co_await stop();
    if (!self)
        throw VpnStartError(kCancelledMessage);
    _stopRequested = false;

    const QDir bin(_binDir());
    if (!QFileInfo::exists(bin.filePath(QStringLiteral("xray.exe"))) ||
        !QFileInfo::exists(bin.filePath(QStringLiteral("wintun.dll"))))
        throw VpnStartError(kMissingFilesMessage);

    // Checked before it is written: a configuration the core would be given
    // only to fail never reaches the disk.
    const std::optional<QString> assetDir = assetDirectoryOf(config);

    // The file holds the server's credentials: readable by the owner only,
    // and removed on every way out of this start (the wait below removes it
    // too once the core has read it).
    const QString configPath = _configPath();
    QDir().mkpath(_dataDir());
    struct RemoveOnExit {
        QString path;
        ~RemoveOnExit() { QFile::remove(path); }
    } removeConfig{configPath};
    {
        QFile file(configPath);
        if (!openOwnerOnly(file))
            throw std::runtime_error(
                QStringLiteral("не удалось записать %1: %2").arg(configPath, file.errorString()).toStdString());
        const QByteArray bytes = config.toUtf8();
        if (file.write(bytes) != bytes.size() || !file.flush())
            throw std::runtime_error(
                QStringLiteral("не удалось записать %1: %2").arg(configPath, file.errorString()).toStdString());
    }

    auto run = std::make_shared<CoreRun>();
    QPointer<QProcess> process = new QProcess(this);
    run->process = process;
    hideConsole(*process);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setWorkingDirectory(QDir::toNativeSeparators(bin.path()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (assetDir)
        env.insert(QStringLiteral("XRAY_LOCATION_ASSET"), *assetDir);
    process->setProcessEnvironment(env);
    // The log is emptied at every start and open before the core can print.
    // It may show the servers the core talks to: its owner's only, as the
    // configuration.
    run->log.setFileName(_logPath());
    if (openOwnerOnly(run->log)) {
        connect(process, &QProcess::readyReadStandardOutput, this,
                [run] { run->append(run->outDecoder, run->process->readAllStandardOutput()); });
        connect(process, &QProcess::readyReadStandardError, this,
                [run] { run->append(run->errDecoder, run->process->readAllStandardError()); });
    }
    connect(process, &QProcess::finished, this, [this, run] {
        run->exited = true;
        run->drain();
        run->log.close();
        if (_process == run->process)
            _process = nullptr;
        run->process->deleteLater();
    });
    // The core never outlives the app, however the app ends.
    endWithThisProcess(*process);
    process->start(bin.filePath(QStringLiteral("xray.exe")), coreArguments(configPath));
    co_await waitFor(process.data(), Until::Started);
    if (!self)
        throw VpnStartError(kCancelledMessage);
    if (process && process->state() == QProcess::NotRunning && process->error() == QProcess::FailedToStart) {
        run->log.close();
        process->deleteLater();
        _deleteConfig();
        throw VpnStartError(kCannotStartMessage);
    }
    if (!run->exited)
        _process = process;

    bool up = false;
    std::exception_ptr failure;
    try {
        for (int probe = 0; probe < timings().adapterProbes; ++probe) {
            if (run->exited || _stopRequested)
                break;
            co_await QCoro::sleepFor(timings().adapterProbe);
            if (!self)
                break;
            const bool present = (co_await _counters()).has_value();
            if (!self)
                break;
            if (present) {
                up = true;
                break;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        throw VpnStartError(kCancelledMessage);

    _deleteConfig();

    if (failure) {
        // netsh itself failed: the core must not stay behind a failed start.
        try {
            co_await stop();
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    if (_stopRequested) {
        co_await stop();
        throw VpnStartError(kCancelledMessage);
    }
    if (up) {
        _watch();
        co_return;
    }
    co_await stop();
    throw VpnStartError(kNotStartedMessage);
}

QCoro::Task<> WindowsVpnEngine::stop()
{
    QPointer<WindowsVpnEngine> self(this);
    _stopRequested = true;
    if (_watchTimer) {
        _watchTimer->stop();
        _watchTimer->deleteLater();
        _watchTimer = nullptr;
    }

    QPointer<QProcess> process = std::exchange(_process, nullptr);
    if (process && process->state() != QProcess::NotRunning) {
#ifdef Q_OS_WIN
        // A console program ignores the close message that terminate() posts.
        process->kill();
#else
        process->terminate();
#endif
        co_await waitFor(process.data(), Until::Finished, timings().stopWait);
        if (!self)
            co_return;
    }

    const QString configPath = _configPath();
    co_await _cleanup();
    QFile::remove(configPath);
}

QCoro::Task<bool> WindowsVpnEngine::isRunning()
{
    QPointer<WindowsVpnEngine> self(this);
    const bool present = (co_await _counters()).has_value();
    if (self && present && !_watchTimer)
        _watch();
    co_return present;
}

void WindowsVpnEngine::_watch()
{
    if (_watchTimer) {
        _watchTimer->stop();
        _watchTimer->deleteLater();
    }
    _lastIn = 0;
    _lastOut = 0;
    auto *timer = new WatchTimer(this);
    timer->setInterval(timings().statsPeriod);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        if (timer->inFlight)
            return;
        timer->inFlight = true;
        spawn(_sample(timer));
    });
    _watchTimer = timer;
    timer->start();
}

QCoro::Task<> WindowsVpnEngine::_sample(QPointer<WatchTimer> timer)
{
    QPointer<WindowsVpnEngine> self(this);
    std::optional<std::pair<qint64, qint64>> counters;
    std::exception_ptr failure;
    try {
        counters = co_await _counters();
    } catch (...) {
        failure = std::current_exception();
    }
    if (timer)
        timer->inFlight = false;
    if (failure)
        std::rethrow_exception(failure); // to the error log; the next tick tries again
    if (!self || !timer || _watchTimer != timer)
        co_return; // stopped or replaced meanwhile

    if (!counters) {
        timer->stop();
        timer->deleteLater();
        _watchTimer = nullptr;
        _emitStats(VpnStats{0, 0, false});
        co_return;
    }
    if (!timer->firstReading)
        _emitStats(
            VpnStats{clampTrafficDelta(counters->first, _lastIn), clampTrafficDelta(counters->second, _lastOut), true});
    _lastIn = counters->first;
    _lastOut = counters->second;
    timer->firstReading = false;
}

void WindowsVpnEngine::_emitStats(VpnStats sample)
{
    // Delivered from the event loop, to every receiver connected by then.
    QMetaObject::invokeMethod(
        this, [this, sample] { emit stats(sample); }, Qt::QueuedConnection);
}

QCoro::Task<std::optional<std::pair<qint64, qint64>>> WindowsVpnEngine::_counters()
{
    const ToolRun run = co_await runTool(_netshProgram, netshArguments(), timings().netshTimeout);
    co_return parseNetshCounters(QString::fromLocal8Bit(run.output));
}

void WindowsVpnEngine::_deleteConfig()
{
    QFile::remove(_configPath());
}

QCoro::Task<> WindowsVpnEngine::_cleanup()
{
    const QString script = cleanupScript(_binDir());
    const ToolRun run =
        co_await runTool(_powershellProgram, powershellArguments(script), timings().cleanupTimeout, true);
    // Routes may remain: the stop goes on, and the error log (which the
    // support chat can attach) keeps what PowerShell said.
    if (run.crashed || run.exitCode != 0)
        reportFailure(QStringLiteral("Очистка маршрутов VPN не удалась (код %1): %2")
                          .arg(run.crashed ? QStringLiteral("сбой") : QString::number(run.exitCode),
                               QString::fromLocal8Bit(run.output).simplified()));
}

QCoro::Task<QString> WindowsVpnEngine::_ps(QString script)
{
    const ToolRun run = co_await runTool(_powershellProgram, powershellArguments(script), timings().cleanupTimeout);
    co_return QString::fromLocal8Bit(run.output).trimmed();
}

} // namespace qv
