/*
 * Breaks text into lines for a width and keeps the resulting layout, so that measuring, bounds and
 * painting work from the same lines. Every query goes through _layoutAt(), which lays out lazily;
 * a new text or style drops the result, and another width replaces it. Free helpers cover dash
 * spacing, plain drawing and the first visible character.
 */
#include "ui/widgets/text_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

namespace qv {

WrappedText::WrappedText(const QString &text, const TextStyle &style)
    : _text(text)
    , _style(style)
{
}

void WrappedText::setText(const QString &text)
{
    // The same text keeps its layout, whereas setStyle() always drops it.
    if (text == _text)
        return;
    _text = text;
    _layout.reset();
}

void WrappedText::setStyle(const TextStyle &style)
{
    _style = style;
    _layout.reset();
}

qreal WrappedText::lineHeight() const
{
    return std::max(_style.lineHeight(), QFontMetricsF(_style.font()).height());
}

// The reference returned holds only until the text or style changes or another width is asked for.
const QTextLayout &WrappedText::_layoutAt(qreal width) const
{
    width = std::max<qreal>(1, width);
    if (_layout && _width == width)
        return *_layout;
    QString shown = keepDashesWithWords(_text);
    // QTextLayout doesn't break at a newline character, but does at a line separator.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    _layout = std::make_unique<QTextLayout>(shown, _style.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _layout->setTextOption(option);
    _layout->setCacheEnabled(true);
    const qreal lh = lineHeight();
    qreal y = 0;
    _layout->beginLayout();
    for (QTextLine line = _layout->createLine(); line.isValid(); line = _layout->createLine()) {
        line.setLineWidth(width);
        // Each line is centred in a slot of equal height: a 20-pixel line in a 24-pixel slot
        // starts 2 pixels down. Thus the total is the line count times lineHeight(), as height()
        // computes it.
        line.setPosition(QPointF(0, y + (lh - line.height()) / 2));
        y += lh;
    }
    _layout->endLayout();
    _width = width;
    return *_layout;
}

int WrappedText::lineCount(qreal width) const
{
    // At least one, so the height never falls below a single line.
    return std::max(1, _layoutAt(width).lineCount());
}

qreal WrappedText::height(qreal width) const
{
    return lineCount(width) * lineHeight();
}

namespace {

qreal alignedX(const QTextLine &line, qreal width, Qt::Alignment align)
{
    // With a width of 200 and a line of 120 the room is 80: right alignment starts at 80, centred
    // at 40, left at 0.
    const qreal room = width - line.naturalTextWidth();
    if (align & Qt::AlignRight)
        return room;
    if (align & Qt::AlignHCenter)
        return room / 2;
    return 0;
}

} // namespace

// The bounds are relative to the top left of the box that paint() gets, and cover the text's
// natural width rather than the full line width.
QRectF WrappedText::textBounds(qreal width, Qt::Alignment align) const
{
    const QTextLayout &layout = _layoutAt(width);
    QRectF bounds;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const QRectF r(alignedX(line, width, align), line.y(), line.naturalTextWidth(), line.height());
        bounds = bounds.isNull() ? r : bounds.united(r);
    }
    return bounds;
}

void WrappedText::paint(QPainter &painter, const QRectF &box, Qt::Alignment align) const
{
    const QTextLayout &layout = _layoutAt(box.width());
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // The line's own position holds its vertical place; the alignment
        // moves it across.
        line.draw(&painter, box.topLeft() + QPointF(alignedX(line, box.width(), align), 0));
    }
}

// Turns the space before a spaced dash into a no-break space, so a line can't begin with the dash.
// A dash with a letter right after it is left alone, while one ending the text counts. One
// character replaces another, so indexes stay valid during the loop.
QString keepDashesWithWords(const QString &text)
{
    constexpr char16_t emDash = 0x2014, enDash = 0x2013, noBreak = 0x00A0;
    QString out = text;
    for (qsizetype i = 1; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if ((c == QChar(emDash) || c == QChar(enDash)) && out.at(i - 1) == QLatin1Char(' ') &&
            (i + 1 == out.size() || out.at(i + 1).isSpace()))
            out[i - 1] = QChar(noBreak);
    }
    return out;
}

void drawStyledText(QPainter &p, const QRectF &box, const QString &text, const TextStyle &style, int flags)
{
    p.setFont(style.font());
    p.setPen(style.color);
    p.drawText(box, flags, text);
}

// Counts UTF-16 units, not characters: a letter followed by a combining accent gives 2, so cutting
// there doesn't split it.
qsizetype firstGraphemeLength(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? text.size() : next;
}

} // namespace qv
