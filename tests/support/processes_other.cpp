/*
 * Walks the numeric entries of /proc, matches each one's exe link against the wanted path, then
 * drops zombies by their stat line.
 */
#include "support/processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qvtest {

QList<qint64> processesOf(const QString &executable)
{
    QList<qint64> result;
    const QString wanted = QDir::cleanPath(executable); // the test's paths are canonical already
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        const QString target = QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget();
        if (!ok || target.isEmpty() || target != wanted)
            continue;
        QFile statFile(QStringLiteral("/proc/%1/stat").arg(entry));
        const QByteArray stat = statFile.open(QIODevice::ReadOnly) ? statFile.readAll() : QByteArray();
        // The name in parentheses may itself contain ')', so the last one ends it: in "42 (a) b) Z
        // 1" the state letter sits two characters after it.
        const qsizetype close = stat.lastIndexOf(')');
        if (close >= 0 && close + 2 < stat.size() && stat.at(close + 2) == 'Z')
            continue;
        result.append(pid);
    }
    return result;
}

} // namespace qvtest
