#include "ui/widgets/raster.h"
#include "ui/widgets/raster_scale.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

namespace {

// Visits every pixel the outline touches with its coverage (0..1].
template <typename Blend>
void strokeCircle(QImage &image, QPointF centre, qreal radius, qreal width, const QColor &colour, Blend blend)
{
    if (image.format() != QImage::Format_ARGB32_Premultiplied || radius <= 0 || width <= 0 || colour.alpha() == 0)
        return;
    const qreal half = width / 2;
    // A pixel is touched when its centre lies within half a pixel of the band.
    const qreal outer = radius + half + 0.5;
    const qreal inner = std::max<qreal>(0, radius - half - 0.5);
    const int top = std::max(0, int(std::floor(centre.y() - outer)));
    const int bottom = std::min(image.height() - 1, int(std::ceil(centre.y() + outer)));
    const QRgb rgba = colour.rgba();
    const float sa = float(qAlpha(rgba)) / 255.0f;
    const float sr = float(qRed(rgba)) * sa, sg = float(qGreen(rgba)) * sa, sb = float(qBlue(rgba)) * sa,
                sA = 255.0f * sa;
    // Single precision is plenty for a coverage of 8 bits, and twice as fast.
    const float cx = float(centre.x()), low = float(radius - half), high = float(radius + half);
    const float most = std::min(1.0f, float(width));

    const auto touch = [&](QRgb *row, int x, float dy2) {
        const float dx = float(x) + 0.5f - cx;
        const float d = std::sqrt(dx * dx + dy2);
        const float cover = std::min(std::min(d - low, high - d) + 0.5f, most);
        if (cover > 0)
            blend(row[x], cover, sr, sg, sb, sA);
    };

    for (int y = top; y <= bottom; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        const double dy = y + 0.5 - centre.y();
        if (std::abs(dy) > outer)
            continue;
        const double reachOut = std::sqrt(outer * outer - dy * dy);
        const double reachIn = std::abs(dy) < inner ? std::sqrt(inner * inner - dy * dy) : 0.0;
        const int leftFrom = std::max(0, int(std::floor(centre.x() - reachOut)));
        const int leftTo = std::min(image.width() - 1, int(std::ceil(centre.x() - reachIn)));
        const int rightFrom = std::max(leftTo + 1, int(std::floor(centre.x() + reachIn)));
        const int rightTo = std::min(image.width() - 1, int(std::ceil(centre.x() + reachOut)));
        const auto dy2 = float(dy * dy);
        for (int x = leftFrom; x <= leftTo; ++x)
            touch(row, x, dy2);
        for (int x = rightFrom; x <= rightTo; ++x)
            touch(row, x, dy2);
    }
}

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

} // namespace

void strokeCircleBehind(QImage &image, QPointF centre, qreal radius, qreal width, const QColor &colour)
{
    strokeCircle(image, centre, radius, width, colour,
                 [](QRgb &dst, float cover, float sr, float sg, float sb, float sA) {
                     // The new colour shows where the image is clear.
                     const float k = cover * float(255 - qAlpha(dst)) / 255.0f;
                     if (k <= 0)
                         return;
                     dst = qRgba(qRed(dst) + int(sr * k + 0.5f), qGreen(dst) + int(sg * k + 0.5f),
                                 qBlue(dst) + int(sb * k + 0.5f), qAlpha(dst) + int(sA * k + 0.5f));
                 });
}

void strokeCircleOver(QImage &image, QPointF centre, qreal radius, qreal width, const QColor &colour)
{
    strokeCircle(
        image, centre, radius, width, colour,
        [](QRgb &dst, float cover, float sr, float sg, float sb, float sA) { over(dst, cover, sr, sg, sb, sA); });
}

void fillCircleOver(QImage &image, QPointF centre, qreal radius, const QColor &colour)
{
    if (image.format() != QImage::Format_ARGB32_Premultiplied || radius <= 0 || colour.alpha() == 0)
        return;
    const QRgb rgba = colour.rgba();
    const float sa = float(qAlpha(rgba)) / 255.0f;
    const float sr = float(qRed(rgba)) * sa, sg = float(qGreen(rgba)) * sa, sb = float(qBlue(rgba)) * sa,
                sA = 255.0f * sa;
    const float cx = float(centre.x()), cy = float(centre.y()), r = float(radius);
    const int top = std::max(0, int(std::floor(centre.y() - radius - 1)));
    const int bottom = std::min(image.height() - 1, int(std::ceil(centre.y() + radius + 1)));
    const int left = std::max(0, int(std::floor(centre.x() - radius - 1)));
    const int right = std::min(image.width() - 1, int(std::ceil(centre.x() + radius + 1)));
    for (int y = top; y <= bottom; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        const float dy = float(y) + 0.5f - cy;
        for (int x = left; x <= right; ++x) {
            const float dx = float(x) + 0.5f - cx;
            // The share of the pixel inside the rim, to a pixel's width.
            const float cover = std::clamp(r - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.0f, 1.0f);
            if (cover > 0)
                over(row[x], cover, sr, sg, sb, sA);
        }
    }
}

void fillRadialOver(QImage &image, QPointF centre, qreal radius, const QImage &profile, qreal hole)
{
    if (image.format() != QImage::Format_ARGB32_Premultiplied || radius <= 0 ||
        profile.format() != QImage::Format_ARGB32_Premultiplied || profile.width() < 1)
        return;
    const auto *shade = reinterpret_cast<const QRgb *>(profile.constScanLine(0));
    const int n = profile.width();
    const double cx = centre.x(), cy = centre.y(), r = radius;
    const double toIndex = double(n) / (r * r);
    const double inner = std::max<qreal>(0, hole);
    const int top = std::max(0, int(std::floor(cy - r)));
    const int bottom = std::min(image.height() - 1, int(std::ceil(cy + r)));
    for (int y = top; y <= bottom; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        const double dy = y + 0.5 - cy;
        const double dy2 = dy * dy;
        if (dy2 >= r * r)
            continue;
        const double reach = std::sqrt(r * r - dy2);
        const double skip = dy2 < inner * inner ? std::sqrt(inner * inner - dy2) : -1.0;
        const int left = std::max(0, int(std::floor(cx - reach - 0.5)));
        const int right = std::min(image.width() - 1, int(std::ceil(cx + reach - 0.5)));
        for (int x = left; x <= right; ++x) {
            const double dx = x + 0.5 - cx;
            if (std::abs(dx) < skip) {
                x = int(std::ceil(cx + skip - 0.5)) - 1; // on past the hole
                continue;
            }
            const int i = int((dx * dx + dy2) * toIndex);
            if (i >= n)
                continue;
            const QRgb src = shade[i];
            QRgb &dst = row[x];
            if (qAlpha(dst) == 0) {
                dst = src;
            } else if (qAlpha(src) != 0) {
                const float a = float(qAlpha(src));
                over(dst, 1.0f, float(qRed(src)), float(qGreen(src)), float(qBlue(src)), a);
            }
        }
    }
}

void strokeArcOver(QImage &image, QPointF centre, qreal radius, qreal width, qreal from, qreal span,
                   const std::function<QRgb(qreal)> &premultipliedAt, const QRect &within)
{
    if (image.format() != QImage::Format_ARGB32_Premultiplied || radius <= 0 || width <= 0 || span <= 0)
        return;
    constexpr double tau = 2 * std::numbers::pi;
    const double half = width / 2;
    const double outer = radius + half + 0.5;
    const double inner = std::max(0.0, radius - half - 0.5);
    const double cx = centre.x(), cy = centre.y();
    // The round ends' centres.
    const double ax = cx + radius * std::cos(from), ay = cy + radius * std::sin(from);
    const double bx = cx + radius * std::cos(from + span), by = cy + radius * std::sin(from + span);
    const QRect box = within.isValid() ? within.intersected(image.rect()) : image.rect();
    if (box.isEmpty())
        return;
    const int top = std::max(box.top(), int(std::floor(cy - outer)));
    const int bottom = std::min(box.bottom(), int(std::ceil(cy + outer)));
    const double most = std::min(1.0, width);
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
        for (int side = 0; side < 2; ++side) {
            const int x0 = side == 1 ? std::max(ends[0][1] + 1, ends[1][0]) : ends[0][0];
            for (int x = x0; x <= ends[side][1]; ++x) {
                const double dx = x + 0.5 - cx;
                double angle = std::atan2(dy, dx);
                if (angle < 0)
                    angle += tau;
                double along = std::fmod(angle - from, tau);
                if (along < 0)
                    along += tau;
                double dist;
                if (along <= span) {
                    dist = std::abs(std::sqrt(dx * dx + dy * dy) - radius);
                } else {
                    const double px = x + 0.5, py = y + 0.5;
                    dist = std::min(std::hypot(px - ax, py - ay), std::hypot(px - bx, py - by));
                }
                const double cover = std::min(half + 0.5 - dist, most);
                if (cover <= 0)
                    continue;
                const QRgb c = premultipliedAt(angle);
                if (qAlpha(c) == 0)
                    continue;
                over(row[x], float(cover), float(qRed(c)), float(qGreen(c)), float(qBlue(c)), float(qAlpha(c)));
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

namespace {

// x × a / 255 for the four channels of a premultiplied pixel, rounded as
// Qt's raster engine does it.
inline uint byteMul(uint x, uint a)
{
    uint t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

} // namespace

void blendOver(QImage &target, QPoint at, const QImage &source, const QRect &from)
{
    if (target.format() != QImage::Format_ARGB32_Premultiplied ||
        source.format() != QImage::Format_ARGB32_Premultiplied)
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
        for (int x = 0; x < dst.width(); ++x) {
            const uint a = qAlpha(s[x]);
            if (a == 255)
                d[x] = s[x];
            else if (a != 0)
                d[x] = s[x] + byteMul(d[x], 255 - a);
        }
    }
}

void scaleOver(QImage &target, const QImage &source, QPointF centre, qreal scale, QPointF offset, qreal opacity)
{
    if (const auto job = scaling::plan(target, source, centre, scale, offset, opacity))
        scaling::run(*job);
}

} // namespace qv
