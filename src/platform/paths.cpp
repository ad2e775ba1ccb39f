/*
 * Prefers the directories that the environment names and otherwise asks Qt for them, looking
 * afresh on each call, since neither function caches its answer.
 */
#include "platform/paths.h"

#include "base/environment.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace qv {

QString installDirectory()
{
    if (!environment().installDirectory.isEmpty())
        return environment().installDirectory;
    return QCoreApplication::applicationDirPath();
}

QString supportDirectory()
{
    if (!environment().supportDirectory.isEmpty())
        return environment().supportDirectory;
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

} // namespace qv
