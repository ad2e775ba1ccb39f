#pragma once

#include "state/vpn_status.h"

#include <QIcon>
#include <QList>
#include <algorithm>
#include <array>

namespace qv {

// The tray's four pictures, one per tunnel status, drawn once at start-up
// at every size the platform asks for. "off" is the shipped tray icon
// (assets/tray/tray.ico); the others are the logo mark with a status dot in
// the palette's colour: amber while connecting, green when on, red after a
// failed connect.
class TrayPictures {
public:
    TrayPictures() = default;
    // Draws all four at `sizes` (pixels) from the assets in `assetsDirectory`
    // (empty: the app's own).
    static TrayPictures draw(const QList<int> &sizes, const QString &assetsDirectory = QString());

    const QIcon &of(VpnStatus status) const { return _pictures[index(status)]; }
    // Some status has no picture (an asset that is not there, no sizes).
    bool missing() const
    {
        return std::any_of(_pictures.begin(), _pictures.end(), [](const QIcon &icon) { return icon.isNull(); });
    }
    // The colour of the status dot, or an invalid colour for "off".
    static QColor dotColor(VpnStatus status);

private:
    static int index(VpnStatus status) { return int(status); }
    std::array<QIcon, 4> _pictures;
};

} // namespace qv
