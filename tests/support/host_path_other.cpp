/*
 * Takes the service's program from the environment, else from the path compiled in, else returns
 * empty; paths pass through unchanged.
 */
#include "support/host_path.h"

namespace qvtest {

QString devServerProgram()
{
    const QString given = qEnvironmentVariable("QV_DEVSERVER_EXE");
    if (!given.isEmpty())
        return given;
#ifdef QV_DEVSERVER_PATH
    return QStringLiteral(QV_DEVSERVER_PATH);
#else
    return {};
#endif
}

QString devServerPath(const QString &path)
{
    return path;
}

bool underWine()
{
    return false;
}

} // namespace qvtest
