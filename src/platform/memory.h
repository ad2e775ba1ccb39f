#pragma once

// The process's own memory.

namespace qv {

// Hands memory the app has freed back to the system, after large pictures
// went (a screen switch's window-sized ones). Where the allocator keeps freed
// blocks for reuse (glibc keeps them once a large block has been freed), the
// resident set would otherwise stay at its peak; the Windows heap returns
// blocks that large by itself, so there it does nothing.
void releaseFreedMemory();

} // namespace qv
