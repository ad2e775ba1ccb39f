#pragma once

// The app's rounded icons, drawn on a 24-unit grid and tinted with one colour.

#include <QColor>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace qv {

enum class Icon {
    Shield,
    ShieldFilled,
    Power,
    Refresh,
    Send,
    Link,
    LinkOff,
    Phone,
    Television,
    Laptop,
    Tablet,
    Devices,
    ChevronRight,
    ChevronLeft,
    ExpandMore,
    Check,
    CheckCircle, // filled circle with the check cut out
    Copy,
    Close,
    Paste,
    ArrowForward,
    ArrowBack,
    Bank,
    Bitcoin,
    Route,
    Renew,
    Document,
    Info,
    SignOut,
    Bluetooth,
    Globe,
    Premium,
    PremiumFilled,
    Chat,
    ChatFilled,
    Person,
    PersonFilled,
    CheckboxChecked,
    CheckboxEmpty,
};

inline constexpr int iconCount = int(Icon::CheckboxEmpty) + 1;

// The icon at `size` logical pixels in `color`, at the given pixel ratio.
// Cached; cheap to call on every paint.
QPixmap iconPixmap(Icon icon, qreal size, const QColor &color, qreal devicePixelRatio);

// Paints the icon into `box` (square; centred when not) at the painter's pixel ratio.
void paintIcon(QPainter &painter, Icon icon, const QRectF &box, const QColor &color);

// A short name of the icon ("shield", "chevron-right", …), for tools and tests.
const char *iconName(Icon icon);

} // namespace qv
