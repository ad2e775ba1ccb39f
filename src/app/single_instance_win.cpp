#include "app/single_instance.h"

#include <windows.h>

namespace qv {

// Windows gives the foreground only to the process the user last worked
// with, which is this new one; it passes the right on.
void allowOtherCopyToComeForward()
{
    AllowSetForegroundWindow(ASFW_ANY);
}

} // namespace qv
