#pragma once

// A widget whose content is faded or moved for a while, and the single-child swap.

#include <QPointer>
#include <QWidget>

namespace qv {

// Puts `child` in `host`'s single-child layout (made when missing, no margins)
// in place of the widget held in `slot`, which is deleted later (it may be
// running the handler that asked for the swap).
void swapChild(QWidget *host, QPointer<QWidget> &slot, QWidget *child);

// A widget that shows its content faded or moved for a while (an entrance,
// a cross-fade). The decor of controls inside it fades and moves with it.
class FadingHost : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Opacity of the content this moment (1 when still).
    virtual qreal contentOpacity() const = 0;
    // How far the content is moved down this moment, in pixels.
    virtual qreal contentOffset() const = 0;

signals:
    // The opacity or the offset changed.
    void progressed();
};

} // namespace qv
