#pragma once

// The app's scroll bar: a thin rounded thumb on no track, never Qt's default
// one. `useThinScrollBars` puts it on a scroll area.

#include <QScrollBar>

class QAbstractScrollArea;

namespace qv {

class ThinScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit ThinScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);
    static constexpr int kThickness = 8; // the room it takes; the thumb is thinner

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Gives `area` thin scroll bars; the area itself takes no keyboard focus.
void useThinScrollBars(QAbstractScrollArea *area);

} // namespace qv
