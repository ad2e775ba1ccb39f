#pragma once

// A text in a type style, painted by itself.

#include "ui/theme.h"
#include "ui/widgets/text_layout.h"
#include "ui/widgets/text_scale.h"

#include <QString>
#include <QWidget>

namespace qv {

// A line of text in a type style, painted by itself (so it can scale inside
// a pressed control). Its size is multiplied by the text scale around it
// (textScaleOf). Wraps when `wrap` is set: then the lines it paints are
// the lines it measured (WrappedText), so heightForWidth() holds all of them.
class TextLabel : public QWidget {
    Q_OBJECT
public:
    TextLabel(const QString &text, const TextStyle &style, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return _text; }
    // Tells assistive technology the text is a heading (a screen's title).
    void setHeading(bool heading);
    void setStyle(const TextStyle &style);
    const TextStyle &style() const { return _style; }
    // The style as drawn: the size times the text scale around the label.
    TextStyle shownStyle() const;
    void setAlignment(Qt::Alignment align);
    void setWrap(bool wrap);
    // Cut with "…" when too long (single line only).
    void setElide(bool elide);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return _wrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    const WrappedText &_wrapped() const;

    QString _text;
    TextStyle _style;
    Qt::Alignment _align = Qt::AlignLeft | Qt::AlignVCenter;
    bool _wrap = false;
    bool _elide = false;
    mutable WrappedText _lines; // the wrapped lines, kept for the last width and scale
};

} // namespace qv
