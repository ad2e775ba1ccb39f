#include "ui/widgets/raster.h"
#include "ui/widgets/raster_scale.h"
#include "ui/widgets/raster_scale_kernel.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace qv {

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Built for processors with wide vectors; called only on them.
__attribute__((target("avx"))) void zeroUpper()
{
    _mm256_zeroupper();
}

} // namespace

void clearUpperVectorState()
{
    static const bool wide = __builtin_cpu_supports("avx");
    if (wide)
        zeroUpper();
}
#else
void clearUpperVectorState() {}
#endif

namespace {

// Source over for one premultiplied pixel, the source scaled by `cover`.
inline void over(QRgb &dst, float cover, float sr, float sg, float sb, float sA)
{
    // What was there shows through the rest of the new colour.
    const float keep = 1 - cover * sA / 255.0f;
    dst = qRgba(std::min(255, int(sr * cover + float(qRed(dst)) * keep + 0.5f)),
                std::min(255, int(sg * cover + float(qGreen(dst)) * keep + 0.5f)),
                std::min(255, int(sb * cover + float(qBlue(dst)) * keep + 0.5f)),
                std::min(255, int(sA * cover + float(qAlpha(dst)) * keep + 0.5f)));
}

// Formats drawn over by hand: premultiplied, or opaque with the alpha byte
// kept at 255 (source over leaves it there).
bool overTarget(const QImage &image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32;
}

// The part of `image` inside `within` (all of it when `within` is not given).
QRect boxOf(const QImage &image, const QRect &within)
{
    return within.isValid() ? within.intersected(image.rect()) : image.rect();
}

// Source over for premultiplied pixels as Qt's raster engine composes
// them: one pixel, and as many as a 128-bit vector holds (the scaled draw's
// own steps).
using scaling::overPlain;
using Pixels = scaling::Kernel<16>;

// An outline's band and colour. Single precision is plenty for a coverage
// of 8 bits, and twice as fast.
struct Ring {
    float cx, low, high, most; // centre across, the band's inner and outer edge, the most cover
    float sr, sg, sb, sA;      // the colour, premultiplied, in 0..255

    float cover(int x, float dy2) const
    {
        const float dx = float(x) + 0.5f - cx;
        const float d = std::sqrt(dx * dx + dy2);
        return std::min(std::min(d - low, high - d) + 0.5f, most);
    }

    // The outline over the pixels `from`..`to` of one row whose centres lie
    // dy2 (squared) from the centre, down. Pixels up to `limit` may be
    // visited too: the band misses them.
    void over(QRgb *row, int from, int to, int limit, float dy2) const
    {
        int x = from;
#if defined(__SSE2__)
        // Four pixels at a time with the same arithmetic as `over`; a pixel
        // the band misses gets a cover of 0, which leaves it as it is.
        const __m128 vcx = _mm_set1_ps(cx), vlow = _mm_set1_ps(low), vhigh = _mm_set1_ps(high),
                     vmost = _mm_set1_ps(most), half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps(),
                     one = _mm_set1_ps(1.0f), full = _mm_set1_ps(255.0f), vdy2 = _mm_set1_ps(dy2);
        const __m128 vr = _mm_set1_ps(sr), vg = _mm_set1_ps(sg), vb = _mm_set1_ps(sb), va = _mm_set1_ps(sA);
        const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3), byte = _mm_set1_epi32(0xff);
        for (; x <= to && x + 3 <= limit; x += 4) {
            const __m128 dx =
                _mm_sub_ps(_mm_add_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x), lanes)), half), vcx);
            const __m128 d = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), vdy2));
            __m128 c = _mm_min_ps(_mm_add_ps(_mm_min_ps(_mm_sub_ps(d, vlow), _mm_sub_ps(vhigh, d)), half), vmost);
            if (_mm_movemask_ps(_mm_cmpgt_ps(c, zero)) == 0)
                continue;
            c = _mm_max_ps(c, zero);
            const __m128 keep = _mm_sub_ps(one, _mm_div_ps(_mm_mul_ps(c, va), full));
            auto *at = reinterpret_cast<__m128i *>(row + x);
            const __m128i px = _mm_loadu_si128(at);
            const auto mix = [&](__m128 s, __m128i channel) {
                return _mm_cvttps_epi32(
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(s, c), _mm_mul_ps(_mm_cvtepi32_ps(channel), keep)), half));
            };
            const __m128i b = mix(vb, _mm_and_si128(px, byte));
            const __m128i g = mix(vg, _mm_and_si128(_mm_srli_epi32(px, 8), byte));
            const __m128i r = mix(vr, _mm_and_si128(_mm_srli_epi32(px, 16), byte));
            const __m128i a = mix(va, _mm_srli_epi32(px, 24));
            // Saturated to a byte (the min(255, …) of `over`), then from a
            // channel per quarter back to a pixel per quarter.
            const __m128i planes = _mm_packus_epi16(_mm_packs_epi32(b, g), _mm_packs_epi32(r, a));
            const __m128i pairs = _mm_unpacklo_epi8(planes, _mm_srli_si128(planes, 8));
            _mm_storeu_si128(at, _mm_unpacklo_epi8(pairs, _mm_srli_si128(pairs, 8)));
        }
#endif
        for (; x <= to; ++x) {
            const float c = cover(x, dy2);
            if (c > 0)
                qv::over(row[x], c, sr, sg, sb, sA);
        }
    }

    // The outline under what the pixels `from`..`to` hold, as if painted
    // first: it shows where they are not opaque.
    void behind(QRgb *row, int from, int to, int /*limit*/, float dy2) const
    {
        for (int x = from; x <= to; ++x) {
            const float c = cover(x, dy2);
            if (c <= 0)
                continue;
            QRgb &dst = row[x];
            const float k = c * float(255 - qAlpha(dst)) / 255.0f;
            if (k <= 0)
                continue;
            dst = qRgba(qRed(dst) + int(sr * k + 0.5f), qGreen(dst) + int(sg * k + 0.5f),
                        qBlue(dst) + int(sb * k + 0.5f), qAlpha(dst) + int(sA * k + 0.5f));
        }
    }
};

// Visits the runs of each row the outline touches (a pixel is touched when
// its centre lies within half a pixel of the band): `visit(ring, row, from,
// to, limit, dy²)`, where the pixels after `to` up to `limit` are missed by
// the band and belong to no other run. Runs a few pixels apart are visited
// as one.
template <typename Visit>
void strokeCircle(QImage &image, QPointF centre, qreal radius, qreal width, const QColor &colour, const QRect &box,
                  Visit visit)
{
    if (radius <= 0 || width <= 0 || colour.alpha() == 0 || box.isEmpty())
        return;
    const qreal half = width / 2;
    const qreal outer = radius + half + 0.5;
    const qreal inner = std::max<qreal>(0, radius - half - 0.5);
    const int top = std::max(box.top(), int(std::floor(centre.y() - outer)));
    const int bottom = std::min(box.bottom(), int(std::ceil(centre.y() + outer)));
    const QRgb rgba = colour.rgba();
    const float sa = float(qAlpha(rgba)) / 255.0f;
    const Ring ring{
        float(centre.x()),      float(radius - half),     float(radius + half),    std::min(1.0f, float(width)),
        float(qRed(rgba)) * sa, float(qGreen(rgba)) * sa, float(qBlue(rgba)) * sa, 255.0f * sa};
    for (int y = top; y <= bottom; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        const double dy = y + 0.5 - centre.y();
        if (std::abs(dy) > outer)
            continue;
        const double reachOut = std::sqrt(outer * outer - dy * dy);
        const double reachIn = std::abs(dy) < inner ? std::sqrt(inner * inner - dy * dy) : 0.0;
        const int leftFrom = std::max(box.left(), int(std::floor(centre.x() - reachOut)));
        const int leftTo = std::min(box.right(), int(std::ceil(centre.x() - reachIn)));
        const int rightFrom = std::max({leftTo + 1, box.left(), int(std::floor(centre.x() + reachIn))});
        const int rightTo = std::min(box.right(), int(std::ceil(centre.x() + reachOut)));
        const auto dy2 = float(dy * dy);
        const int last = box.right();
        if (rightFrom - leftTo <= 8) {
            visit(ring, row, leftFrom, rightTo, last, dy2);
        } else {
            visit(ring, row, leftFrom, leftTo, std::min(rightFrom - 1, last), dy2);
            visit(ring, row, rightFrom, rightTo, last, dy2);
        }
    }
}

} // namespace

std::optional<SurfacePart> surfacePart(QPainter &painter, const QRect &reach)
{
    QPaintEngine *engine = painter.paintEngine();
    QPaintDevice *surface = engine ? engine->paintDevice() : nullptr;
    if (!surface || surface->devType() != QInternal::Image || painter.opacity() < 1.0)
        return std::nullopt;
    auto *image = static_cast<QImage *>(surface);
    const QRect bounded = reach & image->rect();
    const QRegion system = engine->systemClip();
    QRegion region = system.isEmpty() ? QRegion(bounded) : system & bounded;
    if (painter.hasClipping())
        region &= painter.deviceTransform().map(painter.clipRegion());
    return SurfacePart{image, region};
}

void strokeCircleBehind(QImage &image, QPointF centre, qreal radius, qreal width, const QColor &colour)
{
    clearUpperVectorState();
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    strokeCircle(image, centre, radius, width, colour, image.rect(),
                 [](const Ring &ring, QRgb *row, int from, int to, int limit, float dy2) {
                     ring.behind(row, from, to, limit, dy2);
                 });
}

void strokeCircleOver(QImage &image, QPointF centre, qreal radius, qreal width, const QColor &colour,
                      const QRect &within)
{
    clearUpperVectorState();
    if (!overTarget(image))
        return;
    strokeCircle(image, centre, radius, width, colour, boxOf(image, within),
                 [](const Ring &ring, QRgb *row, int from, int to, int limit, float dy2) {
                     ring.over(row, from, to, limit, dy2);
                 });
}

void fillCircleOver(QImage &image, QPointF centre, qreal radius, const QColor &colour)
{
    clearUpperVectorState();
    if (image.format() != QImage::Format_ARGB32_Premultiplied || radius <= 0 || colour.alpha() == 0)
        return;
    const QRgb rgba = colour.rgba();
    const float sa = float(qAlpha(rgba)) / 255.0f;
    const float cy = float(centre.y());
    // A band with no inner edge: the share of each pixel inside the rim, to
    // a pixel's width.
    const Ring disc{float(centre.x()),       -std::numeric_limits<float>::infinity(),
                    float(radius),           1.0f,
                    float(qRed(rgba)) * sa,  float(qGreen(rgba)) * sa,
                    float(qBlue(rgba)) * sa, 255.0f * sa};
    const int top = std::max(0, int(std::floor(centre.y() - radius - 1)));
    const int bottom = std::min(image.height() - 1, int(std::ceil(centre.y() + radius + 1)));
    const int left = std::max(0, int(std::floor(centre.x() - radius - 1)));
    const int right = std::min(image.width() - 1, int(std::ceil(centre.x() + radius + 1)));
    for (int y = top; y <= bottom; ++y) {
        const float dy = float(y) + 0.5f - cy;
        disc.over(reinterpret_cast<QRgb *>(image.scanLine(y)), left, right, right, dy * dy);
    }
}

void fillRadialOver(QImage &image, QPointF centre, qreal radius, const QImage &profile, qreal hole, const QRect &within)
{
    clearUpperVectorState();
    if (!overTarget(image) || radius <= 0 || profile.format() != QImage::Format_ARGB32_Premultiplied ||
        profile.width() < 1)
        return;
    const QRect box = boxOf(image, within);
    if (box.isEmpty())
        return;
    const auto *shade = reinterpret_cast<const QRgb *>(profile.constScanLine(0));
    const int n = profile.width();
    const double cx = centre.x(), cy = centre.y(), r = radius;
    const double inner = std::max<qreal>(0, hole);
    // The profile's index of a pixel, (dx² + dy²) × n / r², in single
    // precision: far finer than a step of the profile.
    const auto cxf = float(cx), toIndex = float(n / (r * r));
    const int top = std::max(box.top(), int(std::floor(cy - r)));
    const int bottom = std::min(box.bottom(), int(std::ceil(cy + r)));
    // The profile with a clear step after its last, where every index at or
    // past its end lands.
    thread_local std::vector<QRgb> padded;
    padded.assign(shade, shade + n);
    padded.push_back(0);
    const QRgb *steps = padded.data();
    const auto nf = float(n);
    const auto shadeAt = [&](float at) { return steps[int(std::min(at, nf))]; };
    for (int y = top; y <= bottom; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        const double dy = y + 0.5 - cy;
        const double dy2 = dy * dy;
        if (dy2 >= r * r)
            continue;
        const double reach = std::sqrt(r * r - dy2);
        const int left = std::max(box.left(), int(std::floor(cx - reach - 0.5)));
        const int right = std::min(box.right(), int(std::ceil(cx + reach - 0.5)));
        // The hole: pixels whose centre lies nearer than `inner` across.
        int holeFrom = right + 1, holeTo = right;
        if (dy2 < inner * inner) {
            const double skip = std::sqrt(inner * inner - dy2);
            holeFrom = int(std::floor(cx - skip - 0.5));
            holeTo = int(std::ceil(cx + skip - 0.5));
            while (holeFrom <= holeTo && !(std::abs(holeFrom + 0.5 - cx) < skip))
                ++holeFrom;
            while (holeTo >= holeFrom && !(std::abs(holeTo + 0.5 - cx) < skip))
                --holeTo;
        }
        const auto dy2f = float(dy2);
        const auto put = [&](int from, int to) {
            int x = from;
#if defined(__SSE2__)
            const __m128 vcx = _mm_set1_ps(cxf), half = _mm_set1_ps(0.5f), vdy2 = _mm_set1_ps(dy2f),
                         vto = _mm_set1_ps(toIndex), vn = _mm_set1_ps(nf);
            const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
            for (; x + 3 <= to; x += 4) {
                const __m128 dx =
                    _mm_sub_ps(_mm_add_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x), lanes)), half), vcx);
                const __m128i i =
                    _mm_cvttps_epi32(_mm_min_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(dx, dx), vdy2), vto), vn));
                const Pixels::P src = {steps[_mm_cvtsi128_si32(i)], steps[_mm_cvtsi128_si32(_mm_shuffle_epi32(i, 1))],
                                       steps[_mm_cvtsi128_si32(_mm_shuffle_epi32(i, 2))],
                                       steps[_mm_cvtsi128_si32(_mm_shuffle_epi32(i, 3))]};
                Pixels::store(row + x, Pixels::over(src, Pixels::load(row + x)));
            }
#endif
            for (; x <= to; ++x) {
                const float dx = float(x) + 0.5f - cxf;
                row[x] = overPlain(shadeAt((dx * dx + dy2f) * toIndex), row[x]);
            }
        };
        if (holeFrom > holeTo) {
            put(left, right);
        } else {
            put(left, std::min(right, holeFrom - 1));
            put(std::max(left, holeTo + 1), right);
        }
    }
}

namespace {

// atan2(y, x) turned into [0, 2π), to about 1e-5 radians: a polynomial on
// the first octant, folded out to the others.
inline float angleOf(float y, float x)
{
    constexpr float pi = std::numbers::pi_v<float>;
    const float ax = std::abs(x), ay = std::abs(y);
    const float big = std::max(ax, ay);
    if (big == 0)
        return 0;
    const float t = std::min(ax, ay) / big;
    const float t2 = t * t;
    float a = t * (0.9998660f + t2 * (-0.3302995f + t2 * (0.1801410f + t2 * (-0.0851330f + t2 * 0.0208351f))));
    if (ay > ax)
        a = pi / 2 - a;
    if (x < 0)
        a = pi - a;
    if (y < 0)
        a = 2 * pi - a;
    return a >= 2 * pi ? a - 2 * pi : a;
}

} // namespace

void strokeArcOver(QImage &image, QPointF centre, qreal radius, qreal width, qreal from, qreal span,
                   const ConicalColours &colours, const QRect &within)
{
    clearUpperVectorState();
    if (!overTarget(image) || radius <= 0 || width <= 0 || span <= 0 || !colours.colours || colours.steps <= 0)
        return;
    constexpr double tau = 2 * std::numbers::pi;
    const double half = width / 2;
    const double outer = radius + half + 0.5;
    const double inner = std::max(0.0, radius - half - 0.5);
    const double cx = centre.x(), cy = centre.y();
    // The round ends' centres, from the centre.
    const auto ax = float(radius * std::cos(from)), ay = float(radius * std::sin(from));
    const auto bx = float(radius * std::cos(from + span)), by = float(radius * std::sin(from + span));
    const QRect box = boxOf(image, within);
    if (box.isEmpty())
        return;
    const int top = std::max(box.top(), int(std::floor(cy - outer)));
    const int bottom = std::min(box.bottom(), int(std::ceil(cy + outer)));
    const auto most = float(std::min(1.0, width));
    const auto edge = float(half + 0.5), r = float(radius), spanF = float(span);
    // Angles are taken from the arc's start, in turns for the colours.
    double startAt = std::fmod(from, tau);
    if (startAt < 0)
        startAt += tau;
    const auto start = float(startAt);
    double coloursFrom = std::fmod(colours.start - startAt, tau); // the colours' start, from the arc's
    if (coloursFrom < 0)
        coloursFrom += tau;
    const auto toStep = float(colours.steps / tau);
    const auto firstStep = float(coloursFrom * colours.steps / tau);
    const QRgb *table = colours.colours;
    const int steps = colours.steps;
    for (int y = top; y <= bottom; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        const double dy = y + 0.5 - cy;
        if (std::abs(dy) > outer)
            continue;
        const double reachOut = std::sqrt(outer * outer - dy * dy);
        const double reachIn = std::abs(dy) < inner ? std::sqrt(inner * inner - dy * dy) : 0.0;
        const int ends[2][2] = {
            {std::max(box.left(), int(std::floor(cx - reachOut))), std::min(box.right(), int(std::ceil(cx - reachIn)))},
            {std::max(box.left(), int(std::floor(cx + reachIn))),
             std::min(box.right(), int(std::ceil(cx + reachOut)))}};
        const auto fy = float(dy);
        for (int side = 0; side < 2; ++side) {
            const int x0 = side == 1 ? std::max(ends[0][1] + 1, ends[1][0]) : ends[0][0];
            for (int x = x0; x <= ends[side][1]; ++x) {
                const auto fx = float(x + 0.5 - cx);
                // How far on from the arc's start, clockwise.
                float along = angleOf(fy, fx) - start;
                if (along < 0)
                    along += 2 * std::numbers::pi_v<float>;
                float dist;
                if (along <= spanF) {
                    dist = std::abs(std::sqrt(fx * fx + fy * fy) - r);
                } else {
                    const float ux = fx - ax, uy = fy - ay, vx = fx - bx, vy = fy - by;
                    dist = std::sqrt(std::min(ux * ux + uy * uy, vx * vx + vy * vy));
                }
                const float cover = std::min(edge - dist, most);
                if (cover <= 0)
                    continue;
                // The gradient's step: the colours run back from their start.
                float at = firstStep - along * toStep;
                if (at < 0)
                    at += float(steps);
                const int i = std::min(steps, int(at + 0.5f));
                const QRgb c = table[i];
                if (qAlpha(c) == 0)
                    continue;
                over(row[x], cover, float(qRed(c)), float(qGreen(c)), float(qBlue(c)), float(qAlpha(c)));
            }
        }
    }
}

QRect arcBounds(QPointF centre, qreal radius, qreal width, qreal from, qreal span)
{
    constexpr double tau = 2 * std::numbers::pi;
    const double half = width / 2 + 1;
    double left = 1e18, right = -1e18, top = 1e18, bottom = -1e18;
    const auto take = [&](double angle) {
        const double x = centre.x() + radius * std::cos(angle), y = centre.y() + radius * std::sin(angle);
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    };
    take(from);
    take(from + span);
    // The circle's extremes (3, 6, 9 and 12 o'clock) that the arc passes.
    for (int k = 0; k < 4; ++k) {
        const double at = k * tau / 4;
        double along = std::fmod(at - from, tau);
        if (along < 0)
            along += tau;
        if (along <= span)
            take(at);
    }
    return QRect(QPoint(int(std::floor(left - half)), int(std::floor(top - half))),
                 QPoint(int(std::ceil(right + half)), int(std::ceil(bottom + half))));
}

void blendOver(QImage &target, QPoint at, const QImage &source, const QRect &from)
{
    clearUpperVectorState();
    if (!overTarget(target) || source.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    QRect src = from.intersected(source.rect());
    // Clip to the target.
    const QRect dst = QRect(at, src.size()).intersected(target.rect());
    if (dst.isEmpty())
        return;
    src = QRect(src.topLeft() + (dst.topLeft() - at), dst.size());
    for (int y = 0; y < dst.height(); ++y) {
        const auto *s = reinterpret_cast<const QRgb *>(source.constScanLine(src.top() + y)) + src.left();
        auto *d = reinterpret_cast<QRgb *>(target.scanLine(dst.top() + y)) + dst.left();
        int x = 0;
        for (; x + Pixels::N <= dst.width(); x += Pixels::N)
            Pixels::store(d + x, Pixels::over(Pixels::load(s + x), Pixels::load(d + x)));
        for (; x < dst.width(); ++x)
            d[x] = overPlain(s[x], d[x]);
    }
}

void scaleOver(QImage &target, const QImage &source, QPointF centre, qreal scale, QPointF offset, qreal opacity)
{
    clearUpperVectorState();
    if (const auto job = scaling::plan(target, source, centre, scale, offset, opacity))
        scaling::run(*job);
}

} // namespace qv
