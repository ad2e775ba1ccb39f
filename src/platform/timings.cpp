/*
 * Holds the one shared, modifiable Timings, created on first use.
 */
#include "platform/timings.h"

namespace qv {

Timings &timings()
{
    static Timings value;
    return value;
}

} // namespace qv
