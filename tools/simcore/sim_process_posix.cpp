// The processes of the system, read from /proc (Linux).

#include "sim_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace simcore {

bool processAlive(qint64 pid)
{
    // Signal 0 delivers nothing and only tests the process. Zero and negative ids would address
    // process groups, so they are refused first.
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        // "pid (comm) S ...": the state follows the last closing parenthesis.
        const QByteArray text = stat.readAll();
        // The name itself may hold parentheses, as in "12 (a) b) Z 1". A zombie (Z) still accepts
        // signals, so only its state shows that it has ended.
        const qsizetype close = text.lastIndexOf(')');
        if (close >= 0 && close + 2 < text.size() && (text.at(close + 2) == 'Z' || text.at(close + 2) == 'X'))
            return false;
    }
    return true;
}

QString processExecutable(qint64 pid)
{
    // Empty when the link cannot be read.
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

QList<qint64> allProcesses()
{
    QList<qint64> result;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Entries such as "self" are not numbers and are skipped.
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok)
            result.append(pid);
    }
    return result;
}

qint64 currentProcessId()
{
    return qint64(getpid());
}

qint64 currentUserId()
{
    return qint64(getuid());
}

bool killProcess(qint64 pid)
{
    return ::kill(pid_t(pid), SIGKILL) == 0;
}

} // namespace simcore
