#pragma once

// A circular progress spinner.

#include "ui/theme.h"

#include <QColor>
#include <QWidget>

namespace qv {

class FrameClock;

// A circular progress spinner, turning on a frame clock.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size = 22, QColor color = white, qreal stroke = 2.4, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {_size, _size}; }
    // Paints a spinner at time `t` seconds into `box`.
    static void paint(QPainter &painter, const QRectF &box, const QColor &color, qreal stroke, qreal t);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _size;
    QColor _color;
    qreal _stroke;
    FrameClock *_clock;
};

} // namespace qv
