#pragma once

// A translucent rounded card, tappable when given a tap.

#include "ui/theme.h"
#include "ui/widgets/pressable.h"
#include "ui/widgets/tween.h"

#include <QMargins>

class QVBoxLayout;

namespace qv {

// A translucent rounded card around a child widget (or a layout of the
// caller's). Tappable when given a tap; selection animates its fill and outline.
class Glass : public Pressable {
    Q_OBJECT
public:
    explicit Glass(QWidget *child = nullptr,
                   QMargins padding = QMargins(glassLook.padding, glassLook.padding, glassLook.padding,
                                               glassLook.padding),
                   QWidget *parent = nullptr);

    // The child sits inside the padding. Pass nullptr and use contentLayout()
    // to lay out several widgets instead.
    void setContent(QWidget *child);
    QVBoxLayout *contentLayout() const;
    void setPadding(QMargins padding);

    void setSelected(bool selected);
    bool selected() const { return _selected; }

    bool isButton() const override { return tappable(); }

protected:
    void paintContent(QPainter &painter, const QRectF &box) override;

private:
    bool _selected = false;
    Tween _selection; // 0..1
    QVBoxLayout *_layout;
};

} // namespace qv
