#pragma once

// Shared state of the stand-in core programs: the simulated adapters and
// routes live in files of one state directory, guarded by a lock file, so
// xray.exe, netsh and powershell (separate processes) see the same system.
//
//   <state>/adapters/<name>.json  one adapter: owner pid, counters, growth per reading
//   <state>/routes.txt            one route a line: "<prefix>\t<interface alias>"
//   <state>/control               commands for the running stand-in core (see sim_xray.cpp)
//   <state>/powershell.log        every script the stand-in powershell ran
//
// The state directory is $QV_SIMCORE_STATE, or quorvel-simcore-<user> in the
// temp directory.

#include <QJsonObject>
#include <QLockFile>
#include <QString>
#include <QStringList>
#include <optional>

namespace simcore {

QString stateDirectory();
QString adaptersDirectory();

// Holds the state lock for its lifetime.
class StateLock {
public:
    StateLock();
    ~StateLock();
    StateLock(const StateLock &) = delete;
    StateLock &operator=(const StateLock &) = delete;

private:
    QLockFile _lock;
};

struct Adapter {
    QString name;
    qint64 pid = 0; // the core that owns it; the adapter goes when that process is gone
    qint64 mtu = 1500;
    qint64 bytesIn = 0;
    qint64 bytesOut = 0;
    qint64 stepIn = 0;  // growth of bytesIn at every reading of the table
    qint64 stepOut = 0; // growth of bytesOut at every reading of the table
};

QString adapterPath(const QString &name);
std::optional<Adapter> readAdapter(const QString &name);
QList<Adapter> readAdapters();
void writeAdapter(const Adapter &adapter);
void removeAdapter(const QString &name);

QStringList readRoutes();
void writeRoutes(const QStringList &lines);

// The processes of the system (sim_process_posix.cpp, sim_process_win.cpp).
// True while the process exists and is not a zombie.
bool processAlive(qint64 pid);
// The executable of a process, or empty.
QString processExecutable(qint64 pid);
QList<qint64> allProcesses();
// Ends a process at once (SIGKILL; TerminateProcess on Windows).
bool killProcess(qint64 pid);
qint64 currentProcessId();
qint64 currentUserId();

// The factor applied to simulated sleeps ($QV_SIMCORE_SLEEP_SCALE, default 1).
double sleepScale();

// An integer from the environment, or the fallback.
qint64 envInt(const char *name, qint64 fallback);

} // namespace simcore
