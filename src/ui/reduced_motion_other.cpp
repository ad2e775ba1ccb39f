#include "ui/reduced_motion.h"

namespace qv {

bool systemAsksReducedMotion()
{
    return false;
}

} // namespace qv
