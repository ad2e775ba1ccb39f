/*
 * Draws a widget's look in a separate overlay parented to an ancestor, so the paint can extend
 * past the widget's own rectangle. attach() picks that ancestor and puts an event filter on the
 * host and on each widget between the two; _place() then refits the overlay when one of them
 * moves, resizes, shows or hides. A change of parent runs attach() again. While there is no root,
 * nothing is placed and refresh() updates the host instead.
 */
#include "ui/widgets/decor.h"

#include "ui/widgets/fading_host.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace qv {

// -------------------------------------------------------------------- Decor

Decor::Decor(QWidget *host, PaintFn paint)
    : QWidget(nullptr)
    , _host(host)
    , _paint(std::move(paint))
{
    // The overlay also covers the margin around the host, where it would otherwise take clicks
    // meant for widgets beneath it.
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

QWidget *Decor::_rootFor(QWidget *host)
{
    // The search starts at the parent, so a host is never its own root; null results only when it
    // has no parent.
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
    _detach();
    if (!root)
        return;
    _root = root;
    setParent(root);
    // Walking upwards leaves the root's direct child last in _chain, which _place() relies on for
    // stacking.
    for (QWidget *w = _host; w && w != root; w = w->parentWidget()) {
        _chain.emplace_back(w);
        w->installEventFilter(this);
        if (auto *fading = qobject_cast<FadingHost *>(w); fading && w != _host)
            _links.push_back(connect(fading, &FadingHost::progressed, this, qOverload<>(&Decor::refresh)));
    }
    _place();
}

void Decor::_detach()
{
    // The entries are QPointers because a watched widget may be destroyed before the overlay.
    for (const auto &w : _chain)
        if (w)
            w->removeEventFilter(this);
    for (const auto &c : _links)
        disconnect(c);
    _chain.clear();
    _links.clear();
    _root = nullptr;
}

void Decor::_place()
{
    if (!_root || !_host)
        return;
    const bool shown = _host->isVisibleTo(_root);
    if (!shown) {
        hide();
        return;
    }
    const QPoint at = _host->mapTo(_root, QPoint(0, 0));
    const QRect box(at, _host->size());
    // Rounding up keeps a fractional edge from being clipped: a reach of 10.2 gives a margin of
    // 11.
    const QMargins m(int(std::ceil(_reach.left())), int(std::ceil(_reach.top())), int(std::ceil(_reach.right())),
                     int(std::ceil(_reach.bottom())));
    setGeometry(box.marginsAdded(m));
    // Under the branch of the root that holds the host.
    QWidget *top = _chain.empty() ? nullptr : _chain.back().data();
    if (top)
        stackUnder(top);
    // setParent() in attach() leaves the overlay hidden, so it has to be shown explicitly.
    if (!isVisible())
        show();
    update();
}

void Decor::refresh()
{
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
    // Converts host to overlay coordinates: with a reach of 12 on each side and no fading offset,
    // the area shifts by (12, 12). paintEvent() translates by the same amount, so the two must
    // change together.
    const QPointF at = QPointF(_host->mapTo(_root, QPoint(0, 0)) - pos()) + QPointF(0, inheritedOffset(_host, _root));
    update(hostArea.translated(at).toAlignedRect());
}

qreal Decor::inheritedOpacity(const QWidget *host, const QWidget *stopAt)
{
    qreal o = 1.0;
    // Nested fades multiply, so two ancestors at 0.5 give 0.25; the host and stopAt themselves are
    // not counted.
    for (const QWidget *w = host ? host->parentWidget() : nullptr; w && w != stopAt; w = w->parentWidget())
        if (auto *f = qobject_cast<const FadingHost *>(w))
            o *= f->contentOpacity();
    return o;
}

qreal Decor::inheritedOffset(const QWidget *host, const QWidget *stopAt)
{
    qreal dy = 0;
    for (const QWidget *w = host ? host->parentWidget() : nullptr; w && w != stopAt; w = w->parentWidget())
        if (auto *f = qobject_cast<const FadingHost *>(w))
            dy += f->contentOffset();
    return dy;
}

void Decor::paintInside(QPainter &p, QWidget *area)
{
    if (!area)
        return;
    const auto decors = area->window()->findChildren<Decor *>();
    for (Decor *d : decors) {
        QWidget *host = d->_host;
        if (!host || !d->_root || !area->isAncestorOf(host) || !host->isVisibleTo(area))
            continue;
        // Decor living inside the area is drawn with the area's children.
        if (d->_root == area || area->isAncestorOf(d->_root))
            continue;
        // Each paint function gets its own saved state, so its translation and pen or brush
        // changes do not leak into the next one.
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
    case QEvent::ParentChange:
        // The new parent may lie under a different root, so the search is repeated.
        attach();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qv
