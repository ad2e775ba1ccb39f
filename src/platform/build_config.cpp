/*
 * A non-empty origin from environment() overrides the compiled-in one, and the API root follows
 * whichever was chosen.
 */
#include "platform/build_config.h"

#include "base/environment.h"

namespace qv {

QString backendOrigin()
{
    if (!environment().backendOrigin.isEmpty())
        return environment().backendOrigin;
    return QString::fromUtf8(QUORVEL_BACKEND_ORIGIN);
}

QString apiBaseUrl()
{
    return backendOrigin() + QStringLiteral("/api/app/v1");
}

} // namespace qv
