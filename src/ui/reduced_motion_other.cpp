#include "ui/reduced_motion.h"

namespace qv {

bool systemAsksReducedMotion()
{
    return false;
}

void ReducedMotion::followPlatform()
{
    // No platform notice to follow: the setting is read when asked.
    _following = true;
}

} // namespace qv
