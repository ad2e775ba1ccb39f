#pragma once

// A Pressable holding one icon.

#include "ui/widgets/icons.h"
#include "ui/widgets/pressable.h"

#include <QColor>

namespace qv {

// A Pressable holding one icon (for example the unbind button of a device).
class IconButton : public Pressable {
    Q_OBJECT
public:
    IconButton(Icon icon, qreal iconSize, QColor color, Callback onTap, QWidget *parent = nullptr);
    void setIcon(Icon icon);
    void setColor(QColor color);
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter &painter, const QRectF &box) override;

private:
    Icon _icon;
    qreal _iconSize;
    QColor _color;
};

} // namespace qv
