#pragma once

// The line breaker of the text views: what is measured is what is painted.

#include "ui/theme.h"

#include <QString>
#include <QTextLayout>
#include <memory>

class QPainter;

namespace qv {

// A text in a type style broken into lines by QTextLayout at a width. The
// layout is kept for the last width asked for, so measuring a height for the
// width a view then gets and painting it use the very same lines. Lines
// break at word boundaries (after a hyphen, at spaces, at the line feeds of
// the text), and anywhere inside a word too long for a line (a URL), so no
// text runs out to the side. Each line takes the style's line height (at
// least the font's own height) and its glyphs sit centred in it. A dash
// stays on the line of the word before it (keepDashesWithWords).
class WrappedText {
public:
    WrappedText() = default;
    WrappedText(const QString &text, const TextStyle &style);

    void setText(const QString &text);
    const QString &text() const { return _text; }
    void setStyle(const TextStyle &style);
    const TextStyle &style() const { return _style; }

    // Height of one line box.
    qreal lineHeight() const;
    // The number of lines and the height of the text broken at `width`.
    int lineCount(qreal width) const;
    qreal height(qreal width) const;
    // The union of the lines' inked extents (advance widths) at `width`,
    // with the lines placed as paint() places them at `align` in a box of
    // that width whose top is 0.
    QRectF textBounds(qreal width, Qt::Alignment align) const;

    // Paints the lines in `box` (its width is the breaking width) from its
    // top, each aligned horizontally by `align`, with the painter's pen.
    void paint(QPainter &painter, const QRectF &box, Qt::Alignment align) const;

    // The lines at `width`, as measured and painted (for hit tests and
    // selections of selectable text).
    const QTextLayout &layout(qreal width) const { return _layoutAt(width); }

private:
    const QTextLayout &_layoutAt(qreal width) const;

    QString _text;
    TextStyle _style;
    mutable std::unique_ptr<QTextLayout> _layout;
    mutable qreal _width = -1;
};

// The text as laid out: a space before a dash (" — ", " – ") becomes a
// no-break space, so no line of Russian text starts with the dash. The
// length and every other character stay, so positions in the laid-out text
// are those of `text`.
QString keepDashesWithWords(const QString &text);

// Draws one piece of text in a style (its font and colour) with QPainter's
// flags; for single lines such as labels of buttons.
void drawStyledText(QPainter &painter, const QRectF &box, const QString &text, const TextStyle &style, int flags);

// The length in code units of the first user-perceived character of `text`.
qsizetype firstGraphemeLength(const QString &text);

} // namespace qv
