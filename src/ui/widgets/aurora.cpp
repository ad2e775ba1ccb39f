#include "ui/widgets/aurora.h"

#include "ui/reduced_motion.h"

#include "base/environment.h"
#include "base/frame_clock.h"
#include "ui/widgets/fading_host.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <cmath>
#include <vector>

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

// Where glow `g` stands at angle time `t` in `area`, whose longer side is `l`.
struct Placed {
    QPointF centre;
    qreal radius;
};

Placed place(const QRectF &area, qreal l, double t, const Glow &g)
{
    return {QPointF(area.left() + area.width() * (g.x + 0.08 * std::sin(2 * t + g.phase)),
                    area.top() + area.height() * (g.y + 0.06 * std::cos(1.6 * t + g.phase))),
            l * g.r * (1 + 0.06 * std::sin(3 * t + g.phase))};
}

void blob(QPainter &p, const QRectF &area, qreal l, double t, const Glow &g, const QColor &colour, qreal alpha)
{
    const Placed at = place(area, l, t, g);
    if (at.radius <= 0)
        return;
    QRadialGradient gradient(at.centre, at.radius);
    gradient.setColorAt(0, withOpacity(colour, alpha));
    QColor rim = colour;
    rim.setAlpha(0);
    gradient.setColorAt(1, rim);
    p.setBrush(gradient);
    p.drawEllipse(at.centre, at.radius, at.radius);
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

void AuroraLayer::sampleScene(QImage &samples, const QSizeF &area, qreal step, double seconds, qreal energy,
                              const QColor &tint)
{
    // The same scene as paintScene, computed point by point: the page colour,
    // then each glow blended over it, its opacity falling linearly from the
    // centre to zero at the rim.
    const QRectF box(QPointF(0, 0), area);
    const qreal l = std::max(area.width(), area.height());
    const double t = seconds * (0.08 + 0.06 * energy);
    const qreal a = 0.22 + 0.16 * energy;
    const QColor colours[] = {tint, auroraViolet, auroraPink};
    struct Disc {
        float cx, cy, radius, inverse, alpha, r, g, b;
    };
    Disc discs[3];
    int count = 0;
    for (const Glow &g : kGlows) {
        const Placed at = place(box, l, t, g);
        if (at.radius <= 0)
            continue;
        const QColor &c = colours[g.colour];
        discs[count++] = Disc{float(at.centre.x()),
                              float(at.centre.y()),
                              float(at.radius),
                              float(1 / at.radius),
                              float(g.alphaShare * a * c.alphaF()),
                              float(c.red()),
                              float(c.green()),
                              float(c.blue())};
    }
    const float bgR = bg.red(), bgG = bg.green(), bgB = bg.blue();
    for (int j = 0; j < samples.height(); ++j) {
        auto *row = reinterpret_cast<QRgb *>(samples.scanLine(j));
        const float y = float(j * step);
        for (int i = 0; i < samples.width(); ++i) {
            const float x = float(i * step);
            float r = bgR, g = bgG, b = bgB;
            for (int k = 0; k < count; ++k) {
                const Disc &d = discs[k];
                const float dx = x - d.cx, dy = y - d.cy;
                const float distance = std::sqrt(dx * dx + dy * dy);
                if (distance >= d.radius)
                    continue;
                const float o = d.alpha * (1 - distance * d.inverse);
                r += (d.r - r) * o;
                g += (d.g - g) * o;
                b += (d.b - b) * o;
            }
            row[i] = qRgb(int(r + 0.5f), int(g + 0.5f), int(b + 0.5f));
        }
    }
}

namespace {

// Bytes of one row lying between rows `a` and `b`, `weight` / 256 of the way
// towards `b`. Written in 16-bit steps so that the compiler can run it on
// vector registers.
void blendRows(const uchar *a, const uchar *b, uchar *out, int bytes, int weight)
{
    const auto wb = uint16_t(weight);
    const auto wa = uint16_t(256 - weight);
    for (int i = 0; i < bytes; ++i)
        out[i] = uchar(uint16_t(uint16_t(a[i] * wa) + uint16_t(b[i] * wb) + 128) >> 8);
}

// The largest difference of one colour channel between two pictures of the
// same size and format.
int largestDifference(const QImage &a, const QImage &b)
{
    int most = 0;
    const int bytes = a.width() * 4;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *ra = a.constScanLine(y);
        const uchar *rb = b.constScanLine(y);
        uchar rowMost = 0;
        for (int i = 0; i < bytes; ++i) {
            const uchar d = ra[i] > rb[i] ? uchar(ra[i] - rb[i]) : uchar(rb[i] - ra[i]);
            rowMost = std::max(rowMost, d);
        }
        most = std::max<int>(most, rowMost);
    }
    return most;
}

// One row of samples spread over `width` pixels.
void spreadRow(const uchar *samples, uchar *out, int width)
{
    constexpr int k = AuroraLayer::kDownscale;
    constexpr int step = 256 / k;
    for (int x = 0; x < width; ++x) {
        const uchar *a = samples + (x / k) * 4;
        const int wb = (x % k) * step;
        const int wa = 256 - wb;
        for (int c = 0; c < 4; ++c)
            out[x * 4 + c] = uchar((a[c] * wa + a[c + 4] * wb + 128) >> 8);
    }
}

} // namespace

void AuroraLayer::spread(const QImage &samples, QImage &frame)
{
    constexpr int k = kDownscale;
    constexpr int step = 256 / k;
    const int width = frame.width();
    const int bytes = width * 4;
    // The two sample rows around the current pixel row, already spread
    // across; each is spread once and used for k pixel rows.
    std::vector<uchar> buffer(size_t(bytes) * 2);
    uchar *upper = buffer.data();
    uchar *lower = upper + bytes;
    int have = -1; // sample row held in `upper`
    for (int y = 0; y < frame.height(); ++y) {
        const int row = y / k;
        if (row != have) {
            if (row == have + 1 && have >= 0) {
                std::swap(upper, lower);
            } else {
                spreadRow(samples.constScanLine(row), upper, width);
            }
            spreadRow(samples.constScanLine(row + 1), lower, width);
            have = row;
        }
        blendRows(upper, lower, frame.scanLine(y), bytes, (y % k) * step);
    }
}

void AuroraLayer::release()
{
    _samples = QImage();
    _next = QImage();
    _frame = QImage();
    _seconds = -1;
}

bool AuroraLayer::advance(QSizeF area, qreal dpr, double seconds, qreal energy, const QColor &tint, bool evenUnseen)
{
    if (area.isEmpty())
        return false;
    const QSize device(std::max(1, int(std::ceil(area.width() * dpr))),
                       std::max(1, int(std::ceil(area.height() * dpr))));
    const bool resized = _frame.size() != device || _area != area || _dpr != dpr;
    if (!resized && seconds == _seconds && energy == _energy && tint == _tint)
        return false;

    const QSize samples((device.width() - 1) / kDownscale + 2, (device.height() - 1) / kDownscale + 2);
    if (_next.size() != samples)
        _next = QImage(samples, QImage::Format_RGB32);
    // Sample i stands for device pixel i × kDownscale.
    sampleScene(_next, area, kDownscale / dpr, seconds, energy, tint);
    if (!resized && !evenUnseen && _samples.size() == samples && largestDifference(_samples, _next) <= kUnseenLevels)
        return false;

    std::swap(_samples, _next);
    if (_frame.size() != device)
        _frame = QImage(device, QImage::Format_RGB32);
    spread(_samples, _frame);
    _frame.setDevicePixelRatio(dpr);
    _area = area;
    _dpr = dpr;
    _seconds = seconds;
    _energy = energy;
    _tint = tint;
    ++_renders;
    return true;
}

void AuroraLayer::paint(QPainter &p, const QRectF &target, qreal dpr, double seconds, qreal energy, const QColor &tint)
{
    if (target.isEmpty())
        return;
    const QSize device(std::max(1, int(std::ceil(target.width() * dpr))),
                       std::max(1, int(std::ceil(target.height() * dpr))));
    if (_frame.size() != device || _area != target.size() || _dpr != dpr)
        advance(target.size(), dpr, seconds, energy, tint, true);
    p.save();
    // The picture is opaque and has the surface's own resolution: a copy.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(target.topLeft(), _frame);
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

    connect(&_energyAnim, &Tween::valueChanged, this, [this](qreal v) {
        _paintedEnergy = v;
        _advance();
    });
    connect(&_tintAnim, &Tween::valueChanged, this, [this](qreal v) {
        _paintedTint = lerpColor(_tintFrom, _tintTo, v);
        _advance();
    });
    // A change ends on its exact picture, even where the last step was unseen.
    for (Tween *tween : {&_energyAnim, &_tintAnim})
        connect(tween, &Tween::finished, this, [this] { _advance(true); });
    connect(&ReducedMotion::instance(), &ReducedMotion::changed, this, &AuroraBackground::refreshMotion);
}

AuroraBackground::~AuroraBackground()
{
    if (_clock)
        _clock->dispose();
}

void AuroraBackground::setChild(QWidget *child)
{
    swapChild(this, _child, child);
}

void AuroraBackground::setEnergy(qreal energy)
{
    if (energy == _energy)
        return;
    _energy = energy;
    _energyAnim.jumpTo(_paintedEnergy);
    _energyAnim.setDuration(timings().auroraTween);
    _energyAnim.animateTo(energy);
    if (!_energyAnim.running())
        _advance();
}

void AuroraBackground::setTint(std::optional<QColor> tint)
{
    if (tint == _tint)
        return;
    _tint = tint;
    _tintFrom = _paintedTint;
    _tintTo = _resolvedTint();
    _tintAnim.setDuration(timings().auroraTween);
    if (_tintFrom == _tintTo) {
        _tintAnim.jumpTo(1.0);
        _advance();
        return;
    }
    _tintAnim.run(0.0, 1.0);
    if (!_tintAnim.running()) {
        _paintedTint = _tintTo;
        _advance();
    }
}

bool AuroraBackground::changing() const
{
    return _energyAnim.running() || _tintAnim.running();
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
    _clock->addListener(this, [this] { _advance(); });
}

void AuroraBackground::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Nothing on screen to move: the clock stops with its last listener.
    if (_clock)
        _clock->removeListener(this);
    // A window hidden in the tray keeps no full-size picture.
    _layer.release();
}

void AuroraBackground::_advance(bool evenUnseen)
{
    if (!isVisible())
        return; // the first paint takes the moment
    if (_layer.advance(size(), devicePixelRatioF(), _clock ? _clock->value() : 0.0, _paintedEnergy, _paintedTint,
                       evenUnseen))
        update();
}

void AuroraBackground::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    _layer.paint(p, QRectF(rect()), devicePixelRatioF(), _clock ? _clock->value() : 0.0, _paintedEnergy, _paintedTint);
}

} // namespace qv
