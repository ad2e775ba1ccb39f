#include "platform/tray_icon.h"

namespace qv {

// X11 trays ask for 22 or 24 pixels, status-notifier hosts for any size up
// to twice that on scaled screens.
QList<int> trayPictureSizes()
{
    return {16, 22, 24, 32, 48, 64};
}

} // namespace qv
