/*
 * Paints text in one of two ways: a single line, optionally elided, drawn directly, or wrapped
 * lines delegated to a WrappedText. That object's style is brought up to date only when the
 * wrapped text is measured or painted, so setters and scale changes need not touch it. Height and
 * painting share it and therefore break lines alike at the same width.
 */
#include "ui/widgets/text_label.h"

#include "ui/widgets/accessibility.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qv {

TextLabel::TextLabel(const QString &text, const TextStyle &style, QWidget *parent)
    : QWidget(parent)
    , _text(text)
    , _style(style)
    , _lines(text, style)
{
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TextLabel::setText(const QString &text)
{
    _text = text;
    _lines.setText(text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

void TextLabel::setStyle(const TextStyle &style)
{
    _style = style;
    updateGeometry();
    update();
}

TextStyle TextLabel::shownStyle() const
{
    return _style.scaled(textScaleOf(this));
}

const WrappedText &TextLabel::_wrapped() const
{
    const TextStyle shown = shownStyle();
    const TextStyle &kept = _lines.style();
    // Setting a style discards the laid-out lines, so it is done only when a compared field
    // differs. This is also where a style given to setStyle() reaches the wrapped text.
    if (kept.size != shown.size || kept.weight != shown.weight || kept.family != shown.family ||
        kept.height != shown.height || kept.letterSpacing != shown.letterSpacing || kept.color != shown.color)
        _lines.setStyle(shown);
    return _lines;
}

bool TextLabel::event(QEvent *event)
{
    if (changesTextScale(event)) {
        updateGeometry();
        update();
    }
    return QWidget::event(event);
}

void TextLabel::setAlignment(Qt::Alignment align)
{
    _align = align;
    update();
}

void TextLabel::setWrap(bool wrap)
{
    _wrap = wrap;
    QSizePolicy sp = sizePolicy();
    // Layouts ask heightForWidth() only when the size policy says so; the vertical policy must
    // also stop being Fixed, or the one-line hint would set the height.
    sp.setHeightForWidth(wrap);
    sp.setVerticalPolicy(wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    setSizePolicy(sp);
    updateGeometry();
}

void TextLabel::setElide(bool elide)
{
    _elide = elide;
    update();
}

QSize TextLabel::sizeHint() const
{
    const TextStyle style = shownStyle();
    const QFontMetricsF fm(style.font());
    return {int(std::ceil(fm.horizontalAdvance(_text))) + 1, int(std::ceil(std::max(style.lineHeight(), fm.height())))};
}

QSize TextLabel::minimumSizeHint() const
{
    // Text that can wrap or be cut may be squeezed to 20 pixels; otherwise the whole line is the
    // minimum.
    if (_wrap || _elide)
        return {20, sizeHint().height()};
    return sizeHint();
}

void TextLabel::setHeading(bool heading)
{
    // Qualified because the member of the same name hides the free function.
    qv::setHeading(this, heading ? 1 : 0);
}

int TextLabel::heightForWidth(int width) const
{
    return int(std::ceil(_wrapped().height(width)));
}

void TextLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const TextStyle style = shownStyle();
    const QFont font = style.font();
    p.setFont(font);
    p.setPen(style.color);
    // Wrapping takes precedence: the elide flag has no effect on painting here.
    if (_wrap) {
        _wrapped().paint(p, QRectF(0, 0, width(), height()), _align);
        return;
    }
    const QString shown = _elide ? QFontMetricsF(font).elidedText(_text, Qt::ElideRight, width()) : _text;
    p.drawText(QRectF(rect()), int(_align) | Qt::TextSingleLine, shown);
}

} // namespace qv
