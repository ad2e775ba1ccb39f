/*
 * Passes the name through, leaving the lookup to whoever starts it.
 */
#include "vpn/system_tools.h"

namespace qv {

QString systemToolPath(const QString &name)
{
    return name;
}

} // namespace qv
