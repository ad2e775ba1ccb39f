/*
 * Shows a single tinted icon centred in a fixed-size pressable area, with the tap callback handed
 * on to Pressable. Changing the icon or the colour only needs a repaint, because the size depends
 * on _iconSize alone.
 */
#include "ui/widgets/icon_button.h"

#include <cmath>

namespace qv {

IconButton::IconButton(Icon icon, qreal iconSize, QColor color, Callback onTap, QWidget *parent)
    : Pressable(parent)
    , _icon(icon)
    , _iconSize(iconSize)
    , _color(color)
{
    setPressedScale(0.97);
    setRadius(14);
    setOnTap(std::move(onTap));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconButton::setIcon(Icon icon)
{
    _icon = icon;
    refresh();
}

void IconButton::setColor(QColor color)
{
    _color = color;
    refresh();
}

QSize IconButton::sizeHint() const
{
    // Adds 11 pixels on each side of the rounded-up icon: 19.2 gives 20 + 22 = 42.
    const int side = int(std::ceil(_iconSize)) + 2 * 11;
    return {side, side};
}

void IconButton::paintContent(QPainter &p, const QRectF &box)
{
    const QRectF r(box.center().x() - _iconSize / 2, box.center().y() - _iconSize / 2, _iconSize, _iconSize);
    paintIcon(p, _icon, r, _color);
}

} // namespace qv
