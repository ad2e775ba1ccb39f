/*
 * Draws a rounded translucent card whose fill and outline blend between a plain and a selected
 * look. setSelected() starts a tween from 0 to 1 or back, each step of it asks for a refresh, and
 * paintContent() mixes the colours from the tween's current value. The content sits in a vertical
 * layout whose margins are the card's padding.
 */
#include "ui/widgets/glass.h"

#include <QPainter>
#include <QVBoxLayout>

namespace qv {

Glass::Glass(QWidget *child, QMargins padding, QWidget *parent)
    : Pressable(parent)
    , _selection(glassLook.change, settleCurve())
    , _layout(new QVBoxLayout(this))
{
    setPressedScale(glassLook.pressedScale);
    setRadius(glassLook.radius);
    _layout->setContentsMargins(padding);
    _layout->setSpacing(0);
    connect(&_selection, &Tween::valueChanged, this, [this] { refresh(); });
    if (child)
        setContent(child);
}

void Glass::setContent(QWidget *child)
{
    // takeAt() hands over the layout item but not its widget, so both are disposed of here; the
    // widget goes later, in case its own handler is still running.
    while (QLayoutItem *item = _layout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    if (child)
        _layout->addWidget(child);
}

QVBoxLayout *Glass::contentLayout() const
{
    return _layout;
}

void Glass::setPadding(QMargins padding)
{
    _layout->setContentsMargins(padding);
}

void Glass::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    _selection.animateTo(selected ? 1.0 : 0.0);
}

void Glass::paintContent(QPainter &p, const QRectF &box)
{
    // Half a pixel of inset centres the 1-unit outline inside the box: a box 100 wide gets its
    // lines at 0.5 and 99.5, so the stroke is not cut at the edge.
    const QRectF r = box.adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal selection = _selection.value();
    p.setPen(QPen(lerpColor(glassLine, withOpacity(brand, 0.55), selection), 1));
    p.setBrush(lerpColor(glassFill, glassFillSelected, selection));
    p.drawRoundedRect(r, glassLook.radius, glassLook.radius);
}

} // namespace qv
