#include "ui/widgets/aurora.h"

#include "ui/reduced_motion.h"

#include "base/environment.h"
#include "base/frame_clock.h"
#include "ui/widgets/fading_host.h"
#include "ui/widgets/raster.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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
    clearUpperVectorState();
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
    // Where each column's samples lie across.
    std::vector<float> across(static_cast<size_t>(samples.width()));
    for (int i = 0; i < samples.width(); ++i)
        across[size_t(i)] = float(i * step);
    for (int j = 0; j < samples.height(); ++j) {
        auto *row = reinterpret_cast<QRgb *>(samples.scanLine(j));
        const float y = float(j * step);
        int i = 0;
#if defined(__SSE2__)
        // Four samples at a time with the same arithmetic: a glow that does
        // not reach a sample adds nothing to it.
        const __m128 vy = _mm_set1_ps(y), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
        for (; i + 4 <= samples.width(); i += 4) {
            const __m128 x = _mm_loadu_ps(across.data() + i);
            __m128 r = _mm_set1_ps(bgR), g = _mm_set1_ps(bgG), b = _mm_set1_ps(bgB);
            for (int k = 0; k < count; ++k) {
                const Disc &d = discs[k];
                const __m128 dx = _mm_sub_ps(x, _mm_set1_ps(d.cx)), dy = _mm_sub_ps(vy, _mm_set1_ps(d.cy));
                const __m128 distance = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)));
                const __m128 reached = _mm_cmplt_ps(distance, _mm_set1_ps(d.radius));
                if (_mm_movemask_ps(reached) == 0)
                    continue;
                const __m128 o =
                    _mm_and_ps(reached, _mm_mul_ps(_mm_set1_ps(d.alpha),
                                                   _mm_sub_ps(one, _mm_mul_ps(distance, _mm_set1_ps(d.inverse)))));
                r = _mm_add_ps(r, _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(d.r), r), o));
                g = _mm_add_ps(g, _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(d.g), g), o));
                b = _mm_add_ps(b, _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(d.b), b), o));
            }
            const __m128i ri = _mm_cvttps_epi32(_mm_add_ps(r, half)), gi = _mm_cvttps_epi32(_mm_add_ps(g, half)),
                          bi = _mm_cvttps_epi32(_mm_add_ps(b, half));
            const __m128i pixels = _mm_or_si128(_mm_or_si128(_mm_set1_epi32(int(0xff000000u)), _mm_slli_epi32(ri, 16)),
                                                _mm_or_si128(_mm_slli_epi32(gi, 8), bi));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(row + i), pixels);
        }
#endif
        for (; i < samples.width(); ++i) {
            const float x = across[size_t(i)];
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

// A picture is spread as it always was: each row of samples across first
// (rounded to eight bits), then each pixel row between the two spread sample
// rows around it (rounded again). kDownscale is 8, so every weight is a whole
// number of eighths and every sum fits 16 bits.
static_assert(AuroraLayer::kDownscale == 8);

// Pixels [x0, x0 + width) of a row of the full picture spread from its row of
// RGB32 samples (the first of which stands for pixel 0 of `out`'s run, x0 < 8):
// (a × (8 − w) + b × w + 4) / 8 for a pixel w eighths from sample a to b.
void spreadRow(const uchar *samples, uchar *out, int x0, int width)
{
    int x = x0;
    const int end = x0 + width;
    const auto plain = [&](int until) {
        for (; x < until; ++x, out += 4) {
            const uchar *a = samples + (x / 8) * 4;
            const int w = x % 8;
            for (int c = 0; c < 4; ++c)
                out[c] = uchar((a[c] * (8 - w) + a[c + 4] * w + 4) >> 3);
        }
    };
    plain(std::min(end, (x0 + 7) / 8 * 8));
#if defined(__SSE2__)
    // Whole runs of eight pixels: 8 × a + w × (b − a) + 4, which 16-bit
    // wrap-around arithmetic gives exactly. Two pixels to a register.
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(4);
    const __m128i ramp[4] = {_mm_setr_epi16(0, 0, 0, 0, 1, 1, 1, 1), _mm_setr_epi16(2, 2, 2, 2, 3, 3, 3, 3),
                             _mm_setr_epi16(4, 4, 4, 4, 5, 5, 5, 5), _mm_setr_epi16(6, 6, 6, 6, 7, 7, 7, 7)};
    for (; x + 8 <= end; x += 8, out += 32) {
        // Samples a and b, widened to 16 bits: a a a a b b b b.
        const __m128i ab =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(samples + (x / 8) * 4)), zero);
        const __m128i a = _mm_unpacklo_epi64(ab, ab);
        const __m128i b = _mm_unpackhi_epi64(ab, ab);
        const __m128i base = _mm_add_epi16(_mm_slli_epi16(a, 3), half);
        const __m128i step = _mm_sub_epi16(b, a);
        __m128i sums[4];
        for (int i = 0; i < 4; ++i)
            sums[i] = _mm_srli_epi16(_mm_add_epi16(base, _mm_mullo_epi16(step, ramp[i])), 3);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(sums[0], sums[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16), _mm_packus_epi16(sums[2], sums[3]));
    }
#endif
    plain(end);
}

// Image formats the spread samples can be written to as they are: four bytes
// a pixel in the order of RGB32, opaque.
bool takesSamples(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

void AuroraLayer::spread(const QImage &samples, const QRect &part, uchar *out, qsizetype stride)
{
    clearUpperVectorState();
    constexpr int k = kDownscale;
    // Samples the part's columns lie between.
    const int first = part.left() / k;
    const int x0 = part.left() - first * k;
    const int values = part.width() * 4;
    // The two sample rows around the current pixel row, spread across: the
    // upper one as 8 × upper + 4 and the step to the lower one, so that a
    // pixel row j eighths down is (base + j × step) / 8.
    std::vector<uchar> upper(static_cast<size_t>(values)), lower(static_cast<size_t>(values));
    std::vector<quint16> base(static_cast<size_t>(values)), step(static_cast<size_t>(values));
    int have = -1; // sample row held
    for (int y = part.top(); y <= part.bottom(); ++y, out += stride) {
        const int row = y / k;
        if (row != have) {
            spreadRow(samples.constScanLine(row) + first * 4, upper.data(), x0, part.width());
            spreadRow(samples.constScanLine(row + 1) + first * 4, lower.data(), x0, part.width());
            for (int i = 0; i < values; ++i) {
                base[i] = quint16(upper[i] * 8 + 4);
                step[i] = quint16(lower[i] - upper[i]); // wraps; the sums come out right
            }
            have = row;
        }
        const auto j = quint16(y % k);
        if (j == 0) {
            std::memcpy(out, upper.data(), size_t(values));
            continue;
        }
        for (int i = 0; i < values; ++i)
            out[i] = uchar(quint16(base[i] + step[i] * j) >> 3);
    }
}

void AuroraLayer::_spreadInto(QImage &target, const QRect &part, QPoint origin) const
{
    const QRect at = part.translated(origin);
    spread(_samples, part, target.scanLine(at.top()) + qsizetype(at.left()) * 4, target.bytesPerLine());
}

void AuroraLayer::release()
{
    _samples = QImage();
    _next = QImage();
    _seconds = -1;
}

bool AuroraLayer::advance(QSizeF area, qreal dpr, double seconds, qreal energy, const QColor &tint, bool evenUnseen)
{
    if (area.isEmpty())
        return false;
    const QSize device(std::max(1, int(std::ceil(area.width() * dpr))),
                       std::max(1, int(std::ceil(area.height() * dpr))));
    const bool resized = _samples.isNull() || _area != area || _dpr != dpr;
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
    if (_samples.isNull() || _area != target.size() || _dpr != dpr)
        advance(target.size(), dpr, seconds, energy, tint, true);
    const QRect full(QPoint(0, 0), device);

    // Straight into the surface when it is an image the painter draws on
    // without more than a move and the surface's own scale: the part being
    // repainted.
    const QTransform toDevice = p.deviceTransform();
    const QPointF corner = toDevice.map(target.topLeft());
    const QPoint origin(int(std::lround(corner.x())), int(std::lround(corner.y())));
    if (toDevice.type() <= QTransform::TxScale && std::abs(toDevice.m11() - dpr) < 1e-9 &&
        std::abs(toDevice.m22() - dpr) < 1e-9 && QPointF(origin) == corner) {
        const auto surface = surfacePart(p, full.translated(origin));
        if (surface && takesSamples(surface->image->format())) {
            for (const QRect &r : surface->region)
                _spreadInto(*surface->image, r.translated(-origin), origin);
            return;
        }
    }

    // Elsewhere (a pixmap, a print-out, a turned or faded painter): the whole
    // picture spread into one of its own and drawn.
    QImage picture(device, QImage::Format_RGB32);
    _spreadInto(picture, full, QPoint(0, 0));
    picture.setDevicePixelRatio(dpr);
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(target.topLeft(), picture);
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
    // A window hidden in the tray keeps nothing of the picture.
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
