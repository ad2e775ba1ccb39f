/*
 * Keeps the state that the simulated tools share as plain files in one directory: a JSON file per
 * adapter, a list of routes and a lock file. The read and write functions take no lock themselves.
 * A caller that reads, changes and writes back holds a StateLock over the whole sequence, or a
 * change made by another process in between would be lost.
 */
#include "sim_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace simcore {

QString stateDirectory()
{
    // An explicit directory wins; otherwise the name ends in the user, or the user id such as
    // 1000, which keeps users apart in a common temporary directory.
    QString dir = qEnvironmentVariable("QV_SIMCORE_STATE");
    if (dir.isEmpty()) {
        QString user = qEnvironmentVariable("USER");
        if (user.isEmpty())
            user = qEnvironmentVariable("USERNAME");
        if (user.isEmpty())
            user = QString::number(currentUserId());
        dir = QDir::temp().filePath(QStringLiteral("quorvel-simcore-") + user);
    }
    QDir().mkpath(dir);
    return dir;
}

QString adaptersDirectory()
{
    const QString dir = QDir(stateDirectory()).filePath(QStringLiteral("adapters"));
    QDir().mkpath(dir);
    return dir;
}

StateLock::StateLock()
    : _lock(QDir(stateDirectory()).filePath(QStringLiteral("lock")))
{
    // A lock older than 5 seconds counts as stale and may be taken over, so hold it briefly. Do
    // not nest two of these: the inner one would wait for the outer.
    _lock.setStaleLockTime(5000);
    _lock.lock();
}

StateLock::~StateLock()
{
    _lock.unlock();
}

QString adapterPath(const QString &name)
{
    // Adapter names may hold spaces; they stay readable as file names.
    QString safe = name;
    // A slash would point into another directory. The real name is kept inside the JSON.
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QDir(adaptersDirectory()).filePath(safe + QStringLiteral(".json"));
}

namespace {
std::optional<Adapter> readAdapterFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    // A missing, malformed or empty file gives no adapter, and readAdapters() passes over it.
    if (o.isEmpty())
        return std::nullopt;
    Adapter a;
    a.name = o.value(QStringLiteral("name")).toString();
    a.pid = o.value(QStringLiteral("pid")).toInteger();
    a.mtu = o.value(QStringLiteral("mtu")).toInteger(1500);
    a.bytesIn = o.value(QStringLiteral("bytesIn")).toInteger();
    a.bytesOut = o.value(QStringLiteral("bytesOut")).toInteger();
    a.stepIn = o.value(QStringLiteral("stepIn")).toInteger();
    a.stepOut = o.value(QStringLiteral("stepOut")).toInteger();
    return a;
}
} // namespace

std::optional<Adapter> readAdapter(const QString &name)
{
    return readAdapterFile(adapterPath(name));
}

QList<Adapter> readAdapters()
{
    QList<Adapter> result;
    const QDir dir(adaptersDirectory());
    // The names are listed up front and sorted, so the order is stable between runs.
    for (const QString &entry : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
        if (auto a = readAdapterFile(dir.filePath(entry)))
            result.append(*a);
    return result;
}

void writeAdapter(const Adapter &a)
{
    QJsonObject o{{QStringLiteral("name"), a.name},         {QStringLiteral("pid"), a.pid},
                  {QStringLiteral("mtu"), a.mtu},           {QStringLiteral("bytesIn"), a.bytesIn},
                  {QStringLiteral("bytesOut"), a.bytesOut}, {QStringLiteral("stepIn"), a.stepIn},
                  {QStringLiteral("stepOut"), a.stepOut}};
    // The new content replaces the old only at commit(), so a reader does not meet a half-written
    // file.
    QSaveFile file(adapterPath(a.name));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(o).toJson());
        file.commit();
    }
}

void removeAdapter(const QString &name)
{
    QFile::remove(adapterPath(name));
}

QStringList readRoutes()
{
    QFile file(QDir(stateDirectory()).filePath(QStringLiteral("routes.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Skipping empty parts drops the piece after the last newline: "a\nb\n" gives two lines.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void writeRoutes(const QStringList &lines)
{
    QSaveFile file(QDir(stateDirectory()).filePath(QStringLiteral("routes.txt")));
    if (file.open(QIODevice::WriteOnly)) {
        for (const QString &line : lines)
            file.write(line.toUtf8() + '\n');
        file.commit();
    }
}

double sleepScale()
{
    bool ok = false;
    const double value = qEnvironmentVariable("QV_SIMCORE_SLEEP_SCALE").toDouble(&ok);
    // A scale of 0 removes the sleeps and 0.1 turns 500 ms into 50; negative or unreadable values
    // count as 1.
    return ok && value >= 0 ? value : 1.0;
}

qint64 envInt(const char *name, qint64 fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    // The whole text must be a number: "5s" gives the fallback.
    return ok ? value : fallback;
}

} // namespace simcore
