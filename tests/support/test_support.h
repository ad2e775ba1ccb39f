#pragma once

#include "base/environment.h"
#include "platform/platform.h"
#include "support/doubles.h"

#include <QCoroTask>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace qvtest {

using namespace std::chrono_literals;

// How a task ended. QCoro::waitFor would hang on a throwing task, so tasks
// are run by a wrapper that catches everything, under a watchdog that fails
// the test instead of hanging.
struct Outcome {
    bool finished = false;
    std::exception_ptr error;

    bool ok() const { return finished && !error; }
    QString errorText() const;
    template <typename E> const E *as() const
    {
        if (!error)
            return nullptr;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            thread_local std::optional<E> kept;
            kept.emplace(e);
            return &*kept;
        } catch (...) {
        }
        return nullptr;
    }
};

Outcome run(QCoro::Task<> task, std::chrono::milliseconds watchdog = 20s);

template <typename T>
std::pair<Outcome, std::optional<T>> runValue(QCoro::Task<T> task, std::chrono::milliseconds watchdog = 20s)
{
    auto result = std::make_shared<std::optional<T>>();
    Outcome o = run(
        [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<> {
            out->emplace(co_await std::move(t));
        }(std::move(task), result),
        watchdog);
    return {o, std::move(*result)};
}

template <typename T>
requires(!std::is_void_v<T>) Outcome run(QCoro::Task<T> task, std::chrono::milliseconds watchdog = 20s)
{
    return runValue(std::move(task), watchdog).first;
}

// Lets the event loop run for a while (short: for "nothing happens" checks).
void spin(std::chrono::milliseconds duration);

// Hands a command to the stand-in cores sharing the state folder: written
// whole under another name, then renamed to "control", so a core never reads
// a half-written file. Waits while a core has not yet taken the last one;
// false when none takes it within the time.
bool sendSimCoreCommand(const QString &stateDirectory, const QByteArray &command, std::chrono::milliseconds wait = 5s);

// Platform services for one test: preferences in a temporary INI file, the
// real keychain under a service name of this process alone, and doubles for
// the rest. In force from construction; the environment it found comes back
// when it is destroyed.
class TempPlatform {
public:
    enum class Keychain { Real, Memory };
    explicit TempPlatform(Keychain keychain = Keychain::Real);
    ~TempPlatform();

    QString path(const QString &name) const { return _dir.filePath(name); }
    QString settingsFile() const { return _dir.filePath(QStringLiteral("prefs.ini")); }
    // A new preferences object on the same file: what a restart would see.
    void reopenPreferences();

private:
    qv::EnvironmentOverride _env;

public:
    qv::Services &services;

private:
    QTemporaryDir _dir;
};

// Shortens the app's durations for the life of the object.
class ShortTimings {
    qv::EnvironmentOverride _env;

public:
    ShortTimings();
    qv::Timings &t;
};

// The stand-in service as a child process on a free loopback port. Each
// fixture starts from the seeded state: the service keeps its state in a file
// of the fixture's own temporary folder, unless `extraArgs` name another
// with --state. With QV_DEVSERVER_ORIGIN set (the Windows run under Wine)
// the fixture uses the service running there and resets it instead.
class DevServer {
public:
    DevServer();
    ~DevServer();
    bool start(const QStringList &extraArgs = {});
    // Ends the process, as a user closing it would; start() runs it again.
    void stop();
    QString stateFile() const { return _stateDir.filePath(QStringLiteral("state.json")); }
    QString origin() const { return _origin; }
    QString apiBase() const { return _origin + QStringLiteral("/api/app/v1"); }
    // Plain requests to the service's own test controls.
    std::pair<int, QByteArray> request(const QByteArray &verb, const QString &path, const QByteArray &body = {},
                                       const QList<std::pair<QByteArray, QByteArray>> &headers = {});
    QByteArray output() const { return _output; }

private:
    QTemporaryDir _stateDir;
    QProcess _process;
    QMetaObject::Connection _reading;
    QString _origin;
    QByteArray _output;
};

} // namespace qvtest
