#pragma once

// Small drawing steps done by hand on images, for pictures that change on
// every frame of an animation. Qt's rasteriser spreads every large
// antialiased fill over helper threads; waking them costs more than drawing
// a thin ring, so the per-frame parts of animated views are drawn here and
// the result is copied to the screen in one blit.

#include <QColor>
#include <QImage>
#include <QPointF>

namespace qv {

// Draws a circle outline (`width` wide, centred on `radius`, antialiased)
// under what `image` already holds, as if painted first. `image` is
// ARGB32_Premultiplied; `centre`, `radius` and `width` are in its pixels.
void strokeCircleBehind(QImage &image, QPointF centre, qreal radius, qreal width, const QColor &colour);

// The same outline drawn over what `image` holds (source over).
void strokeCircleOver(QImage &image, QPointF centre, qreal radius, qreal width, const QColor &colour);

// A disc of `radius` filled with `colour` over what `image` holds, its edge
// antialiased.
void fillCircleOver(QImage &image, QPointF centre, qreal radius, const QColor &colour);

} // namespace qv
