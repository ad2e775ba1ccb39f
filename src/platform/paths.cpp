#include "platform/paths.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace qv {

namespace {
QString &installOverride()
{
    static QString value;
    return value;
}
QString &supportOverride()
{
    static QString value;
    return value;
}
} // namespace

QString installDirectory()
{
    if (!installOverride().isEmpty())
        return installOverride();
    return QCoreApplication::applicationDirPath();
}

QString supportDirectory()
{
    if (!supportOverride().isEmpty())
        return supportOverride();
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

void setInstallDirectoryOverride(const QString &path)
{
    installOverride() = path;
}
void setSupportDirectoryOverride(const QString &path)
{
    supportOverride() = path;
}

} // namespace qv
