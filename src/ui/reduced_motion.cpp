/*
 * Shares one process-wide notifier, never destroyed; refresh() emits the current setting even if
 * it is unchanged.
 */
#include "ui/reduced_motion.h"

#include "ui/theme.h"

namespace qv {

ReducedMotion &ReducedMotion::instance()
{
    static ReducedMotion *motion = new ReducedMotion;
    return *motion;
}

bool ReducedMotion::reduced() const
{
    return Qv::calm();
}

void ReducedMotion::refresh()
{
    emit changed(reduced());
}

} // namespace qv
