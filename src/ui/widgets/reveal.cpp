#include "ui/widgets/reveal.h"

#include "ui/theme.h"

#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace qv {

// ------------------------------------------------------------------- Reveal

Reveal::Reveal(QWidget *child, int delayMs, QWidget *parent)
    : FadingHost(parent)
    , _delayMs(delayMs)
    , _tween(revealLook.duration)
    , _compositor(this)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _tween.jumpTo(1.0);
    connect(&_tween, &Tween::valueChanged, this, [this] {
        update();
        emit progressed();
    });
    connect(&_tween, &Tween::finished, this, [this] { _compositor.setActive(false); });
    if (child)
        setChild(child);
}

void Reveal::setChild(QWidget *child)
{
    swapChild(this, _child, child);
}

QEasingCurve Reveal::curveFor(int delayMs)
{
    const int total = delayMs + int(revealLook.duration.count());
    const qreal start = qreal(delayMs) / qreal(total);
    // Flat until `start`, then the settle curve squeezed into the rest.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    if (start > 0)
        curve.addCubicBezierSegment(QPointF(start / 3, 0), QPointF(2 * start / 3, 0), QPointF(start, 0));
    const qreal span = 1.0 - start;
    curve.addCubicBezierSegment(QPointF(start + 0.22 * span, 1.0), QPointF(start + 0.36 * span, 1.0),
                                QPointF(1.0, 1.0));
    return curve;
}

void Reveal::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_played)
        return;
    _played = true;
    _tween.setDuration(std::chrono::milliseconds(_delayMs) + revealLook.duration);
    _tween.setCurve(curveFor(_delayMs));
    _compositor.setActive(true);
    _tween.run(0.0, 1.0); // with reduced motion: shown at once
}

void Reveal::paintEvent(QPaintEvent *event)
{
    if (!_compositor.active() || value() <= 0)
        return;
    QPainter p(this);
    p.setOpacity(value());
    p.translate(0, offset());
    // Only the part being painted (what shows of a tall row), moved as the
    // content is, with a pixel more for the fraction of the offset.
    const QRect part = event->rect().translated(0, -int(std::floor(offset()))).adjusted(0, -1, 0, 1);
    _compositor.paint(p, part);
}

} // namespace qv
