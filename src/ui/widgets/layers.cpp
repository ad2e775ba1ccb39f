/*
 * Holds the machinery for painting outside a widget's bounds and for fading widget trees. A Decor
 * is a separate widget placed in an ancestor of its host, beneath the host's branch; it follows
 * the host through event filters and applies the fade and shift of the FadingHosts in between.
 * ChildCompositor holds back the children's own painting and draws them as one flattened picture.
 * Reveal combines these ideas: it animates a value, paints its child through the compositor, and
 * emits progressed() so that decors inside keep in step.
 */
#include "ui/widgets/layers.h"

#include "ui/theme.h"

#include <QAbstractScrollArea>
#include <QChildEvent>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>

namespace qv {

void swapChild(QWidget *host, QPointer<QWidget> &slot, QWidget *child)
{
    // Keeps the current child from being scheduled for deletion when it is passed in again.
    if (slot == child)
        return;
    if (!host->layout()) {
        auto *l = new QVBoxLayout(host);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
    }
    // The QPointer is null once the old widget has been destroyed elsewhere, so a dead widget is
    // not touched here.
    if (slot) {
        host->layout()->removeWidget(slot);
        slot->deleteLater();
    }
    slot = child;
    if (child)
        host->layout()->addWidget(child);
}

// ----------------------------------------------------------------- KeptPicture

void KeptPicture::draw(QPainter &p, const QRectF &area, const PaintFn &paint)
{
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr)));
    if (pixels.isEmpty())
        return;
    // The area's position counts too, not just its size, because the painting is translated by its
    // corner and may depend on where it lies.
    if (!_valid || _area != area || _image.size() != pixels || _image.devicePixelRatio() != dpr) {
        if (_image.size() != pixels)
            _image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        _image.setDevicePixelRatio(dpr);
        _image.fill(Qt::transparent);
        QPainter ip(&_image);
        // A painter on an image starts with default hints and font, so the ones the callback would
        // have had on the real device are carried over.
        ip.setRenderHints(p.renderHints());
        ip.setFont(p.font());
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
    // A null still, as after release(), always counts as stale, even when the area is unchanged.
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
    // The frame is reallocated only when the size changes; equal size and format are also what the
    // raw copy below relies on.
    if (_frame.size() != _still.size())
        _frame = QImage(_still.size(), _still.format());
    std::memcpy(_frame.bits(), _still.constBits(), size_t(_still.sizeInBytes()));
    _frame.setDevicePixelRatio(_still.devicePixelRatio());
    return _frame;
}

void StillFrame::release()
{
    _still = QImage();
    _frame = QImage();
}

// -------------------------------------------------------------------- Decor

Decor::Decor(QWidget *host, PaintFn paint)
    : QWidget(nullptr)
    , _host(host)
    , _paint(std::move(paint))
{
    // The decor may stretch beyond its host, over neighbouring widgets, so it lets clicks through
    // and stays out of focus handling. It starts without a parent and shows nothing until attach()
    // finds a place for it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
}

Decor::~Decor()
{
    _detach();
}

void Decor::setReach(const QMarginsF &reach)
{
    if (reach == _reach)
        return;
    _reach = reach;
    if (_root)
        _place();
}

// Climbs from the host's parent to the widget the decor should live in. It stops at one that fills
// its own background, since a decor placed any higher would be hidden behind that fill, and at the
// viewport or content widget of a scroll area, so that the decor is clipped and scrolled with the
// content. The property "qvDecorRoot" marks a stop by hand. Null comes back only for a host
// without a parent.
QWidget *Decor::_rootFor(QWidget *host)
{
    QWidget *w = host->parentWidget();
    while (w) {
        QWidget *up = w->parentWidget();
        if (!up || w->isWindow() || w->autoFillBackground() || w->testAttribute(Qt::WA_OpaquePaintEvent) ||
            w->property("qvDecorRoot").toBool())
            return w;
        if (qobject_cast<QAbstractScrollArea *>(up))
            return w; // the viewport itself
        if (up->parentWidget() && qobject_cast<QAbstractScrollArea *>(up->parentWidget()) &&
            static_cast<QAbstractScrollArea *>(up->parentWidget())->viewport() == up)
            return w; // the content widget of a scroll area
        w = up;
    }
    return nullptr;
}

void Decor::attach()
{
    if (!_host)
        return;
    QWidget *root = _rootFor(_host);
    if (root == _root && !_chain.empty()) {
        _place();
        return;
    }
    // Old filters and connections go first, or the widgets of the former chain would keep moving
    // this decor.
    _detach();
    if (!root)
        return;
    _root = root;
    setParent(root);
    // Collects the host and its ancestors below the root. A move or hide of any of them changes
    // where the host appears, so each is watched. The last entry is a direct child of the root,
    // which _place() needs for stacking.
    for (QWidget *w = _host; w && w != root; w = w->parentWidget()) {
        _chain.emplace_back(w);
        w->installEventFilter(this);
        // The host's own fade is left out, in line with inheritedOpacity() and inheritedOffset(),
        // which start at its parent.
        if (auto *fading = qobject_cast<FadingHost *>(w); fading && w != _host)
            _links.push_back(connect(fading, &FadingHost::progressed, this, qOverload<>(&Decor::refresh)));
    }
    _place();
}

void Decor::_detach()
{
    // Entries can be null here, because a watched widget may have been destroyed before the decor.
    for (const auto &w : _chain)
        if (w)
            w->removeEventFilter(this);
    for (const auto &c : _links)
        disconnect(c);
    _chain.clear();
    _links.clear();
    _root = nullptr;
}

// Fits the decor to the host's rectangle in root coordinates, grown by the reach rounded up to
// whole pixels. A 100 by 50 host at (40, 20) with a reach of 8 gives a 116 by 66 decor at (32,
// 12).
void Decor::_place()
{
    if (!_root || !_host)
        return;
    // Asked relative to the root, so a root that is itself still hidden does not count against the
    // host.
    const bool shown = _host->isVisibleTo(_root);
    if (!shown) {
        hide();
        return;
    }
    const QPoint at = _host->mapTo(_root, QPoint(0, 0));
    const QRect box(at, _host->size());
    const QMargins m(int(std::ceil(_reach.left())), int(std::ceil(_reach.top())), int(std::ceil(_reach.right())),
                     int(std::ceil(_reach.bottom())));
    setGeometry(box.marginsAdded(m));
    // Under the branch of the root that holds the host.
    QWidget *top = _chain.empty() ? nullptr : _chain.back().data();
    // stackUnder() works between siblings, hence the branch and not the host, which may lie
    // deeper.
    if (top)
        stackUnder(top);
    if (!isVisible())
        show();
    update();
}

void Decor::refresh()
{
    // Before attaching there is no picture of its own to renew, so the host is repainted instead.
    if (_root)
        update();
    else if (_host)
        _host->update();
}

void Decor::refresh(const QRectF &hostArea)
{
    if (!_host)
        return;
    if (!_root) {
        _host->update(hostArea.toAlignedRect());
        return;
    }
    // Converts from host to decor coordinates, including the shift the content has at the moment.
    // With the host 8 pixels inside the decor and an offset of 6, an area at (0, 0) is updated at
    // (8, 14).
    const QPointF at = QPointF(_host->mapTo(_root, QPoint(0, 0)) - pos()) + QPointF(0, inheritedOffset(_host, _root));
    update(hostArea.translated(at).toAlignedRect());
}

// Multiplies the opacity of each FadingHost strictly between the two widgets: two nested ones at
// 0.5 give 0.25. Neither `host` nor `stopAt` contributes, and without any the result is 1.
qreal Decor::inheritedOpacity(const QWidget *host, const QWidget *stopAt)
{
    qreal o = 1.0;
    for (const QWidget *w = host ? host->parentWidget() : nullptr; w && w != stopAt; w = w->parentWidget())
        if (auto *f = qobject_cast<const FadingHost *>(w))
            o *= f->contentOpacity();
    return o;
}

// Same path as the opacity, but shifts add up: 6 and 4 give 10.
qreal Decor::inheritedOffset(const QWidget *host, const QWidget *stopAt)
{
    qreal dy = 0;
    for (const QWidget *w = host ? host->parentWidget() : nullptr; w && w != stopAt; w = w->parentWidget())
        if (auto *f = qobject_cast<const FadingHost *>(w))
            dy += f->contentOffset();
    return dy;
}

// Paints the decors of hosts inside `area` straight onto a painter whose origin is the area's
// corner, for a picture taken without the decor widgets. Inherited opacity and offset are not
// applied here.
void Decor::paintInside(QPainter &p, QWidget *area)
{
    if (!area)
        return;
    // The search covers the whole window, because a decor's parent can be an ancestor of `area`
    // rather than something inside it.
    const auto decors = area->window()->findChildren<Decor *>();
    for (Decor *d : decors) {
        QWidget *host = d->_host;
        if (!host || !d->_root || !area->isAncestorOf(host) || !host->isVisibleTo(area))
            continue;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(host->mapTo(area, QPoint(0, 0)));
        d->_paint(p);
        p.restore();
    }
}

void Decor::paintEvent(QPaintEvent *)
{
    if (!_host || !_root)
        return;
    const qreal opacity = inheritedOpacity(_host, _root);
    if (opacity <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity);
    const QPoint hostAt = _host->mapTo(_root, QPoint(0, 0)) - pos();
    // Moves the origin to the host's corner, so _paint draws in host coordinates and may use
    // negative ones within the reach.
    p.translate(QPointF(hostAt) + QPointF(0, inheritedOffset(_host, _root)));
    _paint(p);
}

bool Decor::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        _place();
        break;
    // A new parent means other ancestors, and perhaps another root, so the search is repeated
    // instead of just moving the decor.
    case QEvent::ParentChange:
        attach();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ----------------------------------------------------------- ChildCompositor

ChildCompositor::ChildCompositor(QWidget *host)
    : QObject(host)
    , _host(host)
{
}

bool ChildCompositor::hasVisibleChildren() const
{
    // Separate windows and decors do not count, matching what paint() leaves out.
    const auto kids = _host->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *w : kids)
        if (!w->isWindow() && w->isVisibleTo(_host) && !qobject_cast<Decor *>(w))
            return true;
    return false;
}

void ChildCompositor::setActive(bool active)
{
    if (active == _active)
        return;
    _active = active;
    if (active) {
        // Filters are installed on the whole subtree, as each descendant gets paint events of its
        // own that have to be held back.
        _watch(_host);
    } else {
        _unwatchAll();
    }
    _host->update();
}

void ChildCompositor::_watch(QWidget *widget)
{
    widget->installEventFilter(this);
    _watched.emplace_back(widget);
    const auto kids = widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *w : kids)
        if (!w->isWindow())
            _watch(w);
}

void ChildCompositor::_unwatchAll()
{
    for (const auto &w : _watched)
        if (w)
            w->removeEventFilter(this);
    _watched.clear();
}

bool ChildCompositor::eventFilter(QObject *watched, QEvent *event)
{
    if (!_active)
        return false;
    // Swallows the children's own painting while active. The host must still receive its paint
    // event, since that is where paint() gets called, and _rendering lets events through while
    // paint() renders the children itself.
    if (event->type() == QEvent::Paint && watched != _host && !_rendering)
        return true; // painted through paint() instead
    if (event->type() == QEvent::ChildAdded) {
        // The child may still be under construction at this point, when isWidgetType() is reliable
        // but a cast to a derived class is not.
        auto *ce = static_cast<QChildEvent *>(event);
        if (ce->child()->isWidgetType())
            _watch(static_cast<QWidget *>(ce->child()));
    }
    return false;
}

// Flattens the children into one picture before drawing it, so that the painter's opacity applies
// once to the whole; faded one by one, overlapping children would show through each other.
void ChildCompositor::paint(QPainter &painter)
{
    const qreal dpr = _host->devicePixelRatioF();
    // The painter's own scale (a grown, focused control) gets matching detail.
    const qreal scale = std::max<qreal>(1.0, std::sqrt(std::abs(painter.worldTransform().determinant())));
    // A ratio of 1.5 under a scale of 1.2 renders at 1.8, so a host 100 wide gets 180 pixels.
    const qreal ratio = dpr * scale;
    QPixmap picture(QSize(int(std::ceil(_host->width() * ratio)), int(std::ceil(_host->height() * ratio))));
    // This is the case for a host with no width or height.
    if (picture.isNull())
        return;
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    _rendering = true;
    const auto kids = _host->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *w : kids) {
        if (w->isWindow() || !w->isVisibleTo(_host) || qobject_cast<Decor *>(w))
            continue;
        // With DrawChildren alone, the window background is left out and the picture stays
        // transparent between the widgets.
        w->render(&picture, w->pos(), QRegion(), QWidget::DrawChildren);
    }
    _rendering = false;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRectF(0, 0, _host->width(), _host->height()), picture, QRectF(picture.rect()));
    painter.restore();
}

// ------------------------------------------------------------------- Reveal

Reveal::Reveal(QWidget *child, int delayMs, QWidget *parent)
    : FadingHost(parent)
    , _delayMs(delayMs)
    , _compositor(this)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _anim.setStartValue(0.0);
    _anim.setEndValue(1.0);
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { _setValue(v.toReal()); });
    connect(&_anim, &QVariantAnimation::finished, this, [this] {
        // Settles on the exact end value first, then gives painting back to the children, which
        // from then on draw themselves directly.
        _setValue(1.0);
        _compositor.setActive(false);
    });
    if (child)
        setChild(child);
}

void Reveal::setChild(QWidget *child)
{
    swapChild(this, _child, child);
}

// Folds the delay into the easing curve, so one animation covers waiting and moving. A delay of
// 150 gives a total of 600 and a start of 0.25; the remaining 0.75 holds the settle curve, with
// control points at x = 0.415 and 0.52. With no delay the flat part is skipped.
QEasingCurve Reveal::curveFor(int delayMs)
{
    const int total = delayMs + 450;
    const qreal start = qreal(delayMs) / qreal(total);
    // Flat until `start`, then the settle curve squeezed into the rest.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // Handles at one and two thirds make x advance evenly; all heights are 0, so the value does
    // not move.
    if (start > 0)
        curve.addCubicBezierSegment(QPointF(start / 3, 0), QPointF(2 * start / 3, 0), QPointF(start, 0));
    const qreal span = 1.0 - start;
    curve.addCubicBezierSegment(QPointF(start + 0.22 * span, 1.0), QPointF(start + 0.36 * span, 1.0),
                                QPointF(1.0, 1.0));
    return curve;
}

void Reveal::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The entrance plays once per widget; hiding and showing it again leaves it settled.
    if (_played)
        return;
    _played = true;
    if (Qv::calm(this)) {
        _setValue(1.0);
        return;
    }
    // Must equal the total used in curveFor(), or the flat part would no longer last exactly the
    // delay.
    _anim.setDuration(_delayMs + 450);
    _anim.setEasingCurve(curveFor(_delayMs));
    _value = 0.0;
    // Active before the first frame, so the children do not appear at full strength for a moment.
    _compositor.setActive(true);
    _anim.start();
}

void Reveal::_setValue(qreal v)
{
    // While the value stands still during the delay, this avoids needless repaints and signals to
    // the decors.
    if (v == _value)
        return;
    _value = v;
    update();
    emit progressed();
}

void Reveal::paintEvent(QPaintEvent *)
{
    // Once the compositor is inactive the children paint themselves, and at zero there is nothing
    // to see yet.
    if (!_compositor.active() || _value <= 0)
        return;
    QPainter p(this);
    p.setOpacity(_value);
    p.translate(0, offset());
    _compositor.paint(p);
}

} // namespace qv
