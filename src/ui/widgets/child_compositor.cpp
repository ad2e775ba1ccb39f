/*
 * Lets a host draw all its child widgets as one image, so they share the host painter's transform
 * and opacity. While active, an event filter on the child tree swallows the children's own paint
 * events. paint() settles the area and the resolution, render() draws the children into the kept
 * buffer with that block lifted, and paint() then draws the buffer.
 */
#include "ui/widgets/child_compositor.h"

#include "ui/widgets/decor.h"

#include <QChildEvent>
#include <QEvent>
#include <QPainter>
#include <QWidget>
#include <cmath>

namespace qv {

// ----------------------------------------------------------- ChildCompositor

ChildCompositor::ChildCompositor(QWidget *host)
    : QObject(host)
    , _host(host)
{
}

bool ChildCompositor::hasVisibleChildren() const
{
    const auto kids = _host->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // isVisibleTo() asks about the child relative to the host, so the answer holds even while the
    // host itself is hidden. render() skips children by the same tests.
    for (QWidget *w : kids)
        if (!w->isWindow() && w != _overlay && w->isVisibleTo(_host) && !qobject_cast<Decor *>(w))
            return true;
    return false;
}

void ChildCompositor::setActive(bool active)
{
    if (active == _active)
        return;
    _active = active;
    if (active) {
        _watch(_host);
    } else {
        _unwatchAll();
        _picture = QImage();
    }
    _host->update();
}

void ChildCompositor::_watch(QWidget *widget)
{
    // Qt keeps one filter entry per object, so a widget that is watched twice still gets each
    // event once.
    widget->installEventFilter(this);
    _watched.emplace_back(widget);
    const auto kids = widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *w : kids)
        if (!w->isWindow() && w != _overlay)
            _watch(w);
}

void ChildCompositor::_unwatchAll()
{
    // The entries are QPointers: a child deleted during the run reads as null here.
    for (const auto &w : _watched)
        if (w)
            w->removeEventFilter(this);
    _watched.clear();
}

bool ChildCompositor::eventFilter(QObject *watched, QEvent *event)
{
    if (!_active)
        return false;
    // _rendering lets through the paint events that render() causes itself; without it the picture
    // would stay empty.
    if (event->type() == QEvent::Paint && watched != _host && !_rendering)
        return true; // painted through paint() instead
    if (event->type() == QEvent::ChildAdded) {
        auto *ce = static_cast<QChildEvent *>(event);
        if (ce->child()->isWidgetType() && ce->child() != _overlay)
            _watch(static_cast<QWidget *>(ce->child()));
    }
    return false;
}

const QImage &ChildCompositor::render(qreal ratio)
{
    return render(ratio, _host->rect());
}

const QImage &ChildCompositor::render(qreal ratio, const QRect &part)
{
    const QRect area = part & _host->rect();
    // Rounded up so that a fraction keeps its pixel: 101 wide at ratio 1.25 is 126.25, so 127.
    const QSize pixels(int(std::ceil(area.width() * ratio)), int(std::ceil(area.height() * ratio)));
    if (pixels.isEmpty()) {
        _picture = QImage();
        return _picture;
    }
    // One buffer for the whole run: a fresh picture per frame costs more
    // than clearing this one.
    if (_picture.size() != pixels)
        _picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    _picture.setDevicePixelRatio(ratio);
    _picture.fill(Qt::transparent);
    _rendering = true;
    const auto kids = _host->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *w : kids) {
        if (w->isWindow() || w == _overlay || !w->isVisibleTo(_host) || qobject_cast<Decor *>(w))
            continue;
        // The child's share of the area, in its own coordinates; render()
        // puts the top-left of what it draws at the offset given.
        const QRect inChild = area.translated(-w->pos()) & w->rect();
        if (inChild.isEmpty())
            continue;
        // A child at y 50 under an area starting at y 80 gives inChild a top of 30, and 50 + 30 -
        // 80 puts it at 0.
        w->render(&_picture, w->pos() + inChild.topLeft() - area.topLeft(), QRegion(inChild), QWidget::DrawChildren);
    }
    _rendering = false;
    return _picture;
}

void ChildCompositor::paint(QPainter &painter, const QRect &part)
{
    const QRect area = part.isNull() ? _host->rect() : (part & _host->rect());
    if (area.isEmpty())
        return;
    // The painter's own scale (a grown, focused control) gets matching detail.
    const qreal scale = std::max<qreal>(1.0, std::sqrt(std::abs(painter.worldTransform().determinant())));
    // The root of the determinant is the mean scale: a painter doubled both ways has determinant
    // 4, so scale 2. Shrinking never goes below the host's own ratio.
    const QImage &picture = render(_host->devicePixelRatioF() * scale, area);
    if (picture.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(area), picture, QRectF(picture.rect()));
    painter.restore();
}

} // namespace qv
