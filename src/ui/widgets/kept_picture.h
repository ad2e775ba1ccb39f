#pragma once

// A view's look kept as a picture, and the still-plus-frame picture of animated views.

#include <QImage>
#include <QRectF>
#include <functional>

class QPainter;

namespace qv {

// A view's look kept as a picture, so that repainting the window around the
// view (the backdrop moving under it) costs one copy. The picture is drawn
// again only after invalidate(), or when the area or the resolution changes.
class KeptPicture {
public:
    using PaintFn = std::function<void(QPainter &)>;

    // Draws `area` (the painter's coordinates) from the kept picture,
    // calling `paint` first when the picture is stale.
    void draw(QPainter &painter, const QRectF &area, const PaintFn &paint);
    void invalidate() { _valid = false; }
    void release();
    // How many times the picture was drawn anew.
    int renders() const { return _renders; }

private:
    QImage _image;
    QRectF _area;
    bool _valid = false;
    int _renders = 0;
};

// An animated view's picture in two parts: a still part drawn once per area
// and resolution, and a frame that starts each tick as a copy of it. The
// frame's buffer is reused: a fresh picture per tick costs more in page
// faults than the copy.
class StillFrame {
public:
    using PaintFn = std::function<void(QPainter &)>;

    // Draws the still for `area` (painter coordinates) at `dpr` with
    // `paintStill` when it is stale; returns whether it was drawn anew.
    bool prepare(const QRectF &area, qreal dpr, const PaintFn &paintStill);
    // The frame, reset to a copy of the still.
    QImage &copyStill();
    const QImage &frame() const { return _frame; }
    void release();

private:
    QImage _still;
    QImage _frame;
    QRectF _area;
};

} // namespace qv
