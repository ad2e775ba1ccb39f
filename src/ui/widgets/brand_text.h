#pragma once

// Text coloured with the brand gradient.

#include "ui/theme.h"
#include "ui/widgets/kept_picture.h"
#include "ui/widgets/text_layout.h"

#include <QString>
#include <QWidget>

namespace qv {

// Text coloured with the brand gradient stretched over the text's own bounds,
// at the text scale around it (textScaleOf).
// Wraps at word boundaries when narrower than the text; the lines it paints
// are the lines it measured (WrappedText).
class BrandText : public QWidget {
    Q_OBJECT
public:
    BrandText(const QString &text, const TextStyle &style, Qt::Alignment align = Qt::AlignLeft,
              QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return _text; }
    void setStyle(const TextStyle &style);
    void setAlignment(Qt::Alignment align);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    void _syncScale();
    QString _text;
    TextStyle _style;
    Qt::Alignment _align;
    WrappedText _lines;   // the wrapped lines in the shown style, kept for the last width
    KeptPicture _picture; // the gradient text, drawn again on change
};

} // namespace qv
