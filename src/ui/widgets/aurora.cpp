#include "ui/widgets/aurora.h"

#include "platform/timings.h"
#include "ui/widgets/frame_clock.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <cmath>

namespace qv {

namespace {

struct Glow {
    qreal x, y, r;
    int colour; // 0: tint, 1: violet, 2: pink
    qreal phase;
    qreal alphaShare;
};

constexpr Glow kGlows[] = {
    {0.18, 0.12, 0.55, 0, 0.0, 1.0},
    {0.88, 0.32, 0.50, 1, 2.1, 0.8},
    {0.45, 0.95, 0.55, 2, 4.2, 0.35},
};

void blob(QPainter &p, const QRectF &area, qreal l, double t, const Glow &g, const QColor &colour, qreal alpha)
{
    const qreal cx = area.left() + area.width() * (g.x + 0.08 * std::sin(2 * t + g.phase));
    const qreal cy = area.top() + area.height() * (g.y + 0.06 * std::cos(1.6 * t + g.phase));
    const qreal radius = l * g.r * (1 + 0.06 * std::sin(3 * t + g.phase));
    if (radius <= 0)
        return;
    QRadialGradient gradient(QPointF(cx, cy), radius);
    gradient.setColorAt(0, withOpacity(colour, alpha));
    QColor rim = colour;
    rim.setAlpha(0);
    gradient.setColorAt(1, rim);
    p.setBrush(gradient);
    p.drawEllipse(QPointF(cx, cy), radius, radius);
}

} // namespace

// ----------------------------------------------------------------- AuroraLayer

void AuroraLayer::paintScene(QPainter &p, const QRectF &area, double seconds, qreal energy, const QColor &tint)
{
    p.fillRect(area, bg);
    const qreal l = std::max(area.width(), area.height());
    const double t = seconds * (0.08 + 0.06 * energy);
    const qreal a = 0.22 + 0.16 * energy;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor colours[] = {tint, auroraViolet, auroraPink};
    for (const Glow &g : kGlows)
        blob(p, area, l, t, g, colours[g.colour], g.alphaShare * a);
    p.restore();
}

void AuroraLayer::paint(QPainter &p, const QRectF &target, qreal dpr, double seconds, qreal energy, const QColor &tint)
{
    if (target.isEmpty())
        return;
    const QSize small(std::max(1, int(std::ceil(target.width() * dpr / kDownscale))),
                      std::max(1, int(std::ceil(target.height() * dpr / kDownscale))));
    if (_image.size() != small || _area != target.size() || _seconds != seconds || _energy != energy || _tint != tint) {
        if (_image.size() != small)
            _image = QImage(small, QImage::Format_RGB32);
        QPainter lp(&_image);
        lp.scale(small.width() / target.width(), small.height() / target.height());
        paintScene(lp, QRectF(QPointF(0, 0), target.size()), seconds, energy, tint);
        _area = target.size();
        _seconds = seconds;
        _energy = energy;
        _tint = tint;
        ++_renders;
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is opaque: copying it is cheaper than blending it.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(target, _image, QRectF(_image.rect()));
    p.restore();
}

// ------------------------------------------------------------ AuroraBackground

AuroraBackground::AuroraBackground(qreal energy, std::optional<QColor> tint, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , _energy(energy)
    , _tint(tint)
    , _paintedEnergy(energy)
    , _paintedTint(tint.value_or(brand))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setChild(child);

    for (QVariantAnimation *anim : {&_energyAnim, &_tintAnim})
        anim->setEasingCurve(settleCurve());
    connect(&_energyAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _paintedEnergy = v.toReal();
        update();
    });
    connect(&_tintAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _paintedTint = v.value<QColor>();
        update();
    });
}

AuroraBackground::~AuroraBackground()
{
    if (_clock)
        _clock->dispose();
}

void AuroraBackground::setChild(QWidget *child)
{
    if (child == _child)
        return;
    if (_child) {
        layout()->removeWidget(_child);
        _child->deleteLater();
    }
    _child = child;
    if (child)
        layout()->addWidget(child);
}

void AuroraBackground::setEnergy(qreal energy)
{
    if (energy == _energy)
        return;
    _energy = energy;
    _animate(_energyAnim, _paintedEnergy, energy);
}

void AuroraBackground::setTint(std::optional<QColor> tint)
{
    if (tint == _tint)
        return;
    _tint = tint;
    _animate(_tintAnim, _paintedTint, _resolvedTint());
}

void AuroraBackground::_animate(QVariantAnimation &anim, const QVariant &from, const QVariant &to)
{
    anim.stop();
    // Under reduced motion the new look is taken at once.
    if (Qv::calm(this) || from == to) {
        if (&anim == &_energyAnim)
            _paintedEnergy = to.toReal();
        else
            _paintedTint = to.value<QColor>();
        update();
        return;
    }
    anim.setDuration(int(timings().auroraTween.count()));
    anim.setStartValue(from);
    anim.setEndValue(to);
    anim.start();
}

bool AuroraBackground::changing() const
{
    return _energyAnim.state() == QAbstractAnimation::Running || _tintAnim.state() == QAbstractAnimation::Running;
}

void AuroraBackground::setTelevision(bool television)
{
    if (television == _television)
        return;
    _television = television;
    _syncClock();
}

void AuroraBackground::refreshMotion()
{
    _syncClock();
}

void AuroraBackground::_syncClock()
{
    // A disabled clock keeps its value: the picture stands where it was.
    if (_clock)
        _clock->setEnabled(!Qv::calm(this) && !_television);
}

void AuroraBackground::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!_clock)
        _clock = new FrameClock(12, this);
    _syncClock();
    _clock->addListener(this, [this] { update(); });
}

void AuroraBackground::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Nothing on screen to move: the clock stops with its last listener.
    if (_clock)
        _clock->removeListener(this);
}

void AuroraBackground::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    _layer.paint(p, QRectF(rect()), devicePixelRatioF(), _clock ? _clock->value() : 0.0, _paintedEnergy, _paintedTint);
}

} // namespace qv
