#pragma once

// A Pressable holding a text.

#include "ui/theme.h"
#include "ui/widgets/pressable.h"

#include <QString>

namespace qv {

// A Pressable holding a text (links such as the support line).
class TextButton : public Pressable {
    Q_OBJECT
public:
    TextButton(const QString &text, const TextStyle &style, Callback onTap, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return _text; }
    void setStyle(const TextStyle &style);
    // The style as drawn: the size times the text scale around the button.
    TextStyle shownStyle() const;
    QString label() const override { return accessibleName().isEmpty() ? _text : accessibleName(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintContent(QPainter &painter, const QRectF &box) override;
    bool event(QEvent *event) override;

private:
    QString _text;
    TextStyle _style;
};

} // namespace qv
