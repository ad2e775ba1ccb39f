#include "ui/widgets/transition_host.h"

#include "ui/theme.h"
#include "ui/widgets/decor.h"

#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace qv {

namespace {

// Lies over the children while a change runs and paints it: children that
// paint an opaque background of their own cannot cover it then.
class Cover : public QWidget {
public:
    Cover(QWidget *host, std::function<void(QPainter &)> paint)
        : QWidget(host)
        , _paint(std::move(paint))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        _paint(p);
    }

private:
    std::function<void(QPainter &)> _paint;
};

} // namespace

TransitionHost::TransitionHost(QWidget *parent)
    : TransitionHost(Look{}, parent)
{
}

TransitionHost::TransitionHost(const Look &look, QWidget *parent)
    : FadingHost(parent)
    , _look(look)
    , _tween(look.duration, look.curve)
    , _compositor(this)
{
    _cover = new Cover(this, [this](QPainter &p) { _paintChange(p); });
    _compositor.setOverlay(_cover);
    if (look.backdrop.alpha() == 255)
        _cover->setAttribute(Qt::WA_OpaquePaintEvent);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(&_tween, &Tween::valueChanged, this, [this] {
        _cover->update();
        emit progressed();
    });
    connect(&_tween, &Tween::finished, this, &TransitionHost::_settle);
}

void TransitionHost::setLook(const Look &look)
{
    _look = look;
    _tween.setDuration(look.duration);
    _tween.setCurve(look.curve);
}

QPixmap TransitionHost::_snapshot() const
{
    if (!_child || !isVisible() || !_child->isVisible() || _child->size().isEmpty())
        return {};
    const qreal dpr = devicePixelRatioF();
    QPixmap picture(_child->size() * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(_look.backdrop.alpha() ? _look.backdrop : QColor(Qt::transparent));
    {
        // The glows of controls inside that reach out of their rectangles.
        QPainter p(&picture);
        Decor::paintInside(p, _child);
    }
    _child->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

void TransitionHost::setChild(QWidget *child, bool animate)
{
    if (child == _child)
        return;
    // A change in progress ends where it is; the child painting itself again
    // gives the picture of its current look.
    _compositor.setActive(false);
    QPixmap old = animate && !Qv::calm(this) ? _snapshot() : QPixmap();
    if (_child) {
        _child->hide();
        layout()->removeWidget(_child);
        _child->deleteLater();
    }
    _child = child;
    if (child) {
        // Over an opaque backdrop the child is a whole picture (a screen):
        // the glows of its controls are painted inside it, so that they
        // fade with it and the backdrop never covers them.
        if (_look.backdrop.alpha() == 255)
            child->setProperty("qvDecorRoot", true);
        child->setParent(this);
        layout()->addWidget(child);
        // In place at once: the first frame of the change draws it.
        child->setGeometry(contentsRect());
        child->show();
    }
    if (old.isNull() || !child) {
        _tween.jumpTo(1.0);
        _settle();
        return;
    }
    _old = std::move(old);
    _compositor.setActive(true);
    _cover->setGeometry(rect());
    _cover->raise();
    _cover->show();
    _tween.run(0.0, 1.0);
    emit progressed();
}

void TransitionHost::_settle()
{
    const bool was = _compositor.active();
    _old = QPixmap();
    _compositor.setActive(false);
    _cover->hide();
    emit progressed();
    if (was)
        emit settled();
}

void TransitionHost::resizeEvent(QResizeEvent *event)
{
    FadingHost::resizeEvent(event);
    _cover->setGeometry(rect());
}

void TransitionHost::_paintChange(QPainter &p)
{
    if (!_compositor.active())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (_look.backdrop.alpha())
        p.fillRect(rect(), _look.backdrop);
    const qreal v = _tween.value();
    const QPointF c = QRectF(rect()).center();
    auto place = [&](qreal shown, qreal dy) {
        const qreal s = _look.scaleFrom + (1.0 - _look.scaleFrom) * shown;
        p.resetTransform();
        p.translate(c + QPointF(0, dy));
        p.scale(s, s);
        p.translate(-c);
        p.setOpacity(std::clamp<qreal>(shown, 0, 1));
    };
    if (!_old.isNull()) {
        place(1.0 - v, 0);
        p.drawPixmap(QRectF(QPointF(0, 0), QSizeF(_old.size()) / _old.devicePixelRatio()), _old, QRectF(_old.rect()));
    }
    place(v, contentOffset());
    _compositor.paint(p);
}

} // namespace qv
