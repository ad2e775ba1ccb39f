#include "platform/build_config.h"

namespace qv {

namespace {
QString &overrideOrigin()
{
    static QString value;
    return value;
}
} // namespace

QString backendOrigin()
{
    if (!overrideOrigin().isEmpty())
        return overrideOrigin();
    return QString::fromUtf8(QUORVEL_BACKEND_ORIGIN);
}

void setBackendOriginOverride(const QString &origin)
{
    overrideOrigin() = origin;
}

QString apiBaseUrl()
{
    return backendOrigin() + QStringLiteral("/api/app/v1");
}

} // namespace qv
