/*
 * Keeps expensive painting as images that can be copied cheaply. KeptPicture replays one whole
 * picture until it is invalidated or its geometry changes. StillFrame splits the work: prepare()
 * refreshes the unchanging part when needed, then copyStill() resets the frame for the caller to
 * draw the moving part on, so they are called in that order each tick.
 */
#include "ui/widgets/kept_picture.h"

#include <QPainter>
#include <cmath>
#include <cstring>

namespace qv {

// ----------------------------------------------------------------- KeptPicture

void KeptPicture::draw(QPainter &p, const QRectF &area, const PaintFn &paint)
{
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Rounds up so that a fractional edge is still covered: 100.5 units at ratio 1.5 need 151
    // pixels.
    const QSize pixels(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr)));
    if (pixels.isEmpty())
        return;
    if (!_valid || _area != area || _image.size() != pixels || _image.devicePixelRatio() != dpr) {
        if (_image.size() != pixels)
            _image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        _image.setDevicePixelRatio(dpr);
        _image.fill(Qt::transparent);
        QPainter ip(&_image);
        ip.setRenderHints(p.renderHints());
        ip.setFont(p.font());
        // Lets the callback draw in the caller's coordinates, with the area's corner landing at
        // the image's origin.
        ip.translate(-area.topLeft());
        paint(ip);
        ip.end();
        _area = area;
        _valid = true;
        ++_renders;
    }
    p.drawImage(area.topLeft(), _image);
}

void KeptPicture::release()
{
    _image = QImage();
    _valid = false;
}

// ------------------------------------------------------------------ StillFrame

bool StillFrame::prepare(const QRectF &area, qreal dpr, const PaintFn &paintStill)
{
    const QSize pixels(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr)));
    if (!_still.isNull() && _still.size() == pixels && _still.devicePixelRatio() == dpr && _area == area)
        return false;
    _still = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    _still.setDevicePixelRatio(dpr);
    _still.fill(Qt::transparent);
    QPainter sp(&_still);
    sp.setRenderHint(QPainter::Antialiasing);
    sp.translate(-area.topLeft());
    paintStill(sp);
    _area = area;
    return true;
}

QImage &StillFrame::copyStill()
{
    if (_frame.size() != _still.size())
        _frame = QImage(_still.size(), _still.format());
    // One copy of the whole buffer is enough because both images share size and format, and
    // therefore line length.
    std::memcpy(_frame.bits(), _still.constBits(), size_t(_still.sizeInBytes()));
    _frame.setDevicePixelRatio(_still.devicePixelRatio());
    return _frame;
}

void StillFrame::release()
{
    _still = QImage();
    _frame = QImage();
}

} // namespace qv
