#include "ui/reduced_motion.h"

#include <windows.h>

namespace qv {

bool systemAsksReducedMotion()
{
    // "Show animations in Windows" (Settings → Accessibility → Visual effects).
    BOOL animations = TRUE;
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0))
        return false;
    return animations == FALSE;
}

} // namespace qv
