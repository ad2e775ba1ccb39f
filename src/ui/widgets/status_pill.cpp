/*
 * Shows a caption beside a glowing dot in a rounded outline, all tinted from one colour. The
 * caption style is derived anew for each measurement and each paint, so both follow the text scale
 * in force. sizeHint() and paintEvent() repeat the same horizontal distances and must be changed
 * together.
 */
#include "ui/widgets/status_pill.h"

#include "ui/theme.h"
#include "ui/widgets/text_layout.h"
#include "ui/widgets/text_scale.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qv {

StatusPill::StatusPill(const QString &label, QColor color, QWidget *parent)
    : QWidget(parent)
    , _label(label)
    , _color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
}

void StatusPill::setLabel(const QString &label)
{
    _label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void StatusPill::setColor(QColor color)
{
    _color = color;
    update();
}

bool StatusPill::event(QEvent *event)
{
    // A new scale changes the caption's width as well as its look, so the layout is told before
    // the repaint. The event still goes on to QWidget.
    if (changesTextScale(event)) {
        updateGeometry();
        update();
    }
    return QWidget::event(event);
}

TextStyle StatusPill::_style() const
{
    return captionStyle.withColor(_color).withWeight(600).scaled(textScaleOf(this));
}

QSize StatusPill::sizeHint() const
{
    const TextStyle s = _style();
    const QFontMetricsF fm(s.font());
    // Left padding, dot, gap, caption, right padding: a caption 40 wide gives 79.
    const qreal w = 12 + 7 + 8 + fm.horizontalAdvance(_label) + 12;
    const qreal h = 6 + std::max<qreal>(7, s.lineHeight()) + 6;
    return {int(std::ceil(w)), int(std::ceil(h))};
}

void StatusPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, the one-pixel outline covers whole pixels and stays inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = r.height() / 2;
    p.setPen(QPen(withOpacity(_color, 0.35), 1));
    p.setBrush(withOpacity(_color, 0.12));
    p.drawRoundedRect(r, radius, radius);

    const QRectF dot(12, height() / 2.0 - 3.5, 7, 7);
    paintShadow(p, dot, 3.5, Shadow{_color, 8, 0, QPointF()});
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    p.drawEllipse(dot);

    const TextStyle s = _style();
    // The caption starts at 27, the sum of padding, dot and gap in sizeHint().
    drawStyledText(p, QRectF(12 + 7 + 8, 0, width() - 27, height()), _label, s, Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace qv
