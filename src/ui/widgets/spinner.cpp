/*
 * Draws a round-capped arc whose angles follow from a time in seconds alone, so no angle is kept
 * between frames. Each call from the frame clock requests a repaint, and paintEvent() passes the
 * clock's value to the static paint(), which also works without a widget.
 */
#include "ui/widgets/spinner.h"

#include "base/frame_clock.h"

#include <QPainter>
#include <cmath>

namespace qv {

Spinner::Spinner(int size, QColor color, qreal stroke, QWidget *parent)
    : QWidget(parent)
    , _size(size)
    , _color(color)
    , _stroke(stroke)
    , _clock(new FrameClock(60, this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _clock->addListener(this, [this] { update(); });
}

void Spinner::paint(QPainter &p, const QRectF &box, const QColor &color, qreal stroke, qreal t)
{
    // One turn every 1.4 s while the arc breathes between a quarter and
    // three quarters of the circle.
    const qreal turn = std::fmod(t / 1.4, 1.0);
    const qreal phase = std::fmod(t / 1.33, 1.0);
    // The cosine gives 90 degrees at phase 0, 270 at 0.5 and 90 again at 1, so the length doesn't
    // jump when the phase wraps.
    const qreal sweep = 90 + 180 * (0.5 - 0.5 * std::cos(phase * 2 * M_PI));
    const qreal start = -turn * 360.0 - phase * 120.0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The pen straddles its path: without this inset half the stroke would fall outside the box.
    const QRectF arc = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // drawArc() counts in sixteenths of a degree; a negative span runs clockwise.
    p.drawArc(arc, int(start * 16), int(-sweep * 16));
    p.restore();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const qreal d = std::min(width(), height());
    paint(p, QRectF((width() - d) / 2, (height() - d) / 2, d, d), _color, _stroke, _clock->value());
}

} // namespace qv
