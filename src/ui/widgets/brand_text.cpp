/*
 * Shows wrapped text filled with the brand gradient. The given style is kept unscaled, while the
 * line layout holds it multiplied by the text scale around the widget, and both measuring and
 * painting read that layout. The drawn result is kept as a picture, so whatever changes the text,
 * style, scale or alignment must invalidate it before asking for a repaint.
 */
#include "ui/widgets/brand_text.h"

#include "ui/widgets/text_scale.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qv {

BrandText::BrandText(const QString &text, const TextStyle &style, Qt::Alignment align, QWidget *parent)
    : QWidget(parent)
    , _text(text)
    , _style(style)
    , _align(align)
    , _lines(text, style)
{
    setAccessibleName(text);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void BrandText::setText(const QString &text)
{
    _text = text;
    _lines.setText(text);
    setAccessibleName(text);
    updateGeometry();
    _picture.invalidate();
    update();
}

void BrandText::setStyle(const TextStyle &style)
{
    _style = style;
    _syncScale();
}

void BrandText::_syncScale()
{
    _lines.setStyle(_style.scaled(textScaleOf(this)));
    updateGeometry();
    _picture.invalidate();
    update();
}

bool BrandText::event(QEvent *event)
{
    // Compares with the size the lines already have, so an event that leaves the scale unchanged
    // costs no new layout or drawing. The event goes on to QWidget either way.
    if (changesTextScale(event) && _lines.style().size != _style.size * textScaleOf(this))
        _syncScale();
    return QWidget::event(event);
}

void BrandText::setAlignment(Qt::Alignment align)
{
    _align = align;
    _picture.invalidate();
    update();
}

QSize BrandText::sizeHint() const
{
    const TextStyle &style = _lines.style();
    const QFontMetricsF fm(style.font());
    // The width of the text on one line, rounded up, plus a spare pixel: an advance of 120.3 gives
    // 122.
    return {int(std::ceil(fm.horizontalAdvance(_text))) + 1, int(std::ceil(std::max(style.lineHeight(), fm.height())))};
}

QSize BrandText::minimumSizeHint() const
{
    return {std::min(sizeHint().width(), 40), sizeHint().height()};
}

int BrandText::heightForWidth(int width) const
{
    return int(std::ceil(_lines.height(width)));
}

void BrandText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Text under a gradient is costly to draw: it is drawn once per change.
    _picture.draw(p, QRectF(rect()), [this](QPainter &ip) {
        ip.setFont(_lines.style().font());
        // The lines, centred vertically as a block like a single line is.
        const qreal w = width();
        const qreal top = (height() - _lines.height(w)) / 2;
        const QRectF box(0, top, w, _lines.height(w));
        // The gradient spans the glyphs' own bounds, not the widget.
        const QRectF bounds = _lines.textBounds(w, _align).translated(0, top);
        ip.setPen(QPen(QBrush(brandTextGradient(bounds)), 1));
        _lines.paint(ip, box, _align);
    });
}

void BrandText::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _picture.release();
}

} // namespace qv
