#include "platform/memory.h"

namespace qv {

// The Windows heap gives blocks of a window-sized picture straight back to
// the system when they are freed.
void releaseFreedMemory() {}

} // namespace qv
