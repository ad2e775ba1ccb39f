#pragma once

// Small drawing steps done by hand on images, for pictures that change on
// every frame of an animation. Qt's rasteriser spreads every large
// antialiased fill over helper threads; waking them costs more than drawing
// a thin ring, so the per-frame parts of animated views are drawn here and
// the result is copied to the screen in one blit.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <optional>

class QPainter;

namespace qv {

// Some of Qt's vector routines return with the upper halves of the wide
// vector registers still in use. Until they are cleared, 128-bit and scalar
// floating-point instructions run several times slower on processors that
// have wide vectors (measured: a source-over blend took six times as long
// after an image fill). Every drawing step here clears them first; code
// with loops of its own outside this file calls this before them.
void clearUpperVectorState();

// What a painter draws on, where drawing steps may write into it by hand:
// its image, when it draws on one at full opacity, and the part of it being
// repainted (the system clip, and the painter's clip where it has one)
// inside `reach`, all in the image's pixels. The caller still checks the
// painter's transform and the image's format.
struct SurfacePart {
    QImage *image = nullptr;
    QRegion region;
};
std::optional<SurfacePart> surfacePart(QPainter &painter, const QRect &reach);

// Draws a circle outline (`width` wide, centred on `radius`, antialiased)
// under what `image` already holds, as if painted first. `image` is
// ARGB32_Premultiplied; `centre`, `radius` and `width` are in its pixels.
void strokeCircleBehind(QImage &image, QPointF centre, qreal radius, qreal width, const QColor &colour);

// The same outline drawn over what `image` holds (source over). `image` may
// also be RGB32 (opaque). Only the pixels inside `within` (image pixels) are
// touched when it is given.
void strokeCircleOver(QImage &image, QPointF centre, qreal radius, qreal width, const QColor &colour,
                      const QRect &within = QRect());

// A disc of `radius` filled with `colour` over what `image` holds, its edge
// antialiased.
void fillCircleOver(QImage &image, QPointF centre, qreal radius, const QColor &colour);

// A disc of `radius` coloured by a radial profile, over what `image`
// (ARGB32_Premultiplied or RGB32) holds, rounded as Qt's raster engine
// rounds a source-over blit. `profile` is one row of premultiplied pixels:
// pixel i is the colour at distance radius × sqrt((i + 0.5) / width) from
// the centre, so no pixel needs a square root. Pixels nearer the centre than
// `hole` are left alone (something opaque covers them), and so are those
// outside `within` when it is given.
void fillRadialOver(QImage &image, QPointF centre, qreal radius, const QImage &profile, qreal hole = 0,
                    const QRect &within = QRect());

// The colours of a conical gradient, kept in steps: the colour at an angle
// (radians clockwise from three o'clock, as the image shows it) lies
// frac((start − angle) / 2π) of the steps on; the gradient turns
// counter-clockwise from its start, as Qt's does.
struct ConicalColours {
    const QRgb *colours = nullptr; // premultiplied, steps + 1 of them
    int steps = 0;
    qreal start = 0;
};

// An arc of the circle of `radius` (`width` wide, round ends, antialiased)
// over what `image` (ARGB32_Premultiplied or RGB32) holds. It starts `from`
// radians clockwise from three o'clock and runs `span` radians on,
// clockwise, coloured by `colours`.
// Only the pixels inside `within` (image pixels) are touched when it is given.
void strokeArcOver(QImage &image, QPointF centre, qreal radius, qreal width, qreal from, qreal span,
                   const ConicalColours &colours, const QRect &within = QRect());

// The pixels of the arc above (round ends included) lie in this rectangle of
// image pixels.
QRect arcBounds(QPointF centre, qreal radius, qreal width, qreal from, qreal span);

// `source`'s pixels inside `from` composed over `target` (both
// ARGB32_Premultiplied, or `target` RGB32) with their top left corner at
// `at`, rounded as Qt's raster engine rounds a source-over blit.
void blendOver(QImage &target, QPoint at, const QImage &source, const QRect &from);

// `source` (ARGB32_Premultiplied) composed over `target` (the same, or RGB32)
// scaled by `scale` about `centre`, moved by `offset` and faded to
// `opacity`, sampled between its pixels as Qt's smooth transform does: the
// source point u lands at centre + offset + (u − centre) × scale, all in
// pixels of the two images. Target pixels whose centres fall outside the
// scaled source are left as they are.
void scaleOver(QImage &target, const QImage &source, QPointF centre, qreal scale, QPointF offset, qreal opacity);

} // namespace qv
