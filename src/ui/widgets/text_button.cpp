/*
 * Gives a pressable control a single line of text as its content and takes its size from that
 * text. The style is stored unscaled, and measuring and painting both go through shownStyle(), so
 * they agree on the font. Changes to text, style or text scale update the geometry and then
 * refresh the control.
 */
#include "ui/widgets/text_button.h"

#include "ui/widgets/text_layout.h"
#include "ui/widgets/text_scale.h"

#include <QFontMetricsF>
#include <cmath>

namespace qv {

TextButton::TextButton(const QString &text, const TextStyle &style, Callback onTap, QWidget *parent)
    : Pressable(parent)
    , _text(text)
    , _style(style)
{
    setPressedScale(0.97);
    setRadius(14);
    setOnTap(std::move(onTap));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TextButton::setText(const QString &text)
{
    _text = text;
    updateGeometry();
    refresh();
}

void TextButton::setStyle(const TextStyle &style)
{
    _style = style;
    updateGeometry();
    refresh();
}

TextStyle TextButton::shownStyle() const
{
    // Scaled from the stored style each time, so repeated scale changes don't multiply up.
    return _style.scaled(textScaleOf(this));
}

bool TextButton::event(QEvent *event)
{
    if (changesTextScale(event)) {
        updateGeometry();
        refresh();
    }
    return Pressable::event(event);
}

QSize TextButton::sizeHint() const
{
    const TextStyle style = shownStyle();
    const QFontMetricsF fm(style.font());
    // 12 pixels of padding at each side and 8 above and below; the font's own height wins where
    // the style's line height is smaller.
    return {int(std::ceil(fm.horizontalAdvance(_text))) + 2 * 12,
            int(std::ceil(std::max(style.lineHeight(), fm.height()))) + 2 * 8};
}

void TextButton::paintContent(QPainter &p, const QRectF &box)
{
    drawStyledText(p, box, _text, shownStyle(), Qt::AlignCenter | Qt::TextSingleLine);
}

} // namespace qv
