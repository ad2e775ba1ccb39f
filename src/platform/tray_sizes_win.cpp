#include "platform/tray_icon.h"

namespace qv {

// The small icon of the notification area at 100, 125, 150, 200, 250 and
// 300 per cent scale.
QList<int> trayPictureSizes()
{
    return {16, 20, 24, 32, 40, 48};
}

} // namespace qv
