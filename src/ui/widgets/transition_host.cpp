#include "ui/widgets/transition_host.h"

#include "platform/memory.h"
#include "ui/theme.h"
#include "ui/widgets/decor.h"
#include "ui/widgets/raster.h"

#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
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

QImage TransitionHost::_snapshot() const
{
    if (!_child || !isVisible() || !_child->isVisible() || _child->size().isEmpty())
        return {};
    const qreal dpr = devicePixelRatioF();
    QImage picture(_child->size() * dpr, QImage::Format_ARGB32_Premultiplied);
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
    QImage old = animate && !Qv::calm(this) ? _snapshot() : QImage();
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
    _old = QImage();
    _frame = QImage();
    _compositor.setActive(false);
    _cover->hide();
    // The change's window-sized pictures (or the screen replaced at once)
    // are gone: their memory goes back to the system instead of staying
    // with the process.
    releaseFreedMemory();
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
    // Composed by hand in device pixels and copied once: Qt's smooth
    // transform of two window-sized pictures would spread every frame over
    // helper threads.
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    if (pixels.isEmpty())
        return;
    const bool opaque = _look.backdrop.alpha() == 255;
    if (_frame.size() != pixels)
        _frame = QImage(pixels, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    _frame.setDevicePixelRatio(dpr);
    _frame.fill(_look.backdrop.alpha() ? _look.backdrop : QColor(Qt::transparent));
    const qreal v = _tween.value();
    const QPointF centre = QRectF(rect()).center() * dpr;
    const auto scaleAt = [&](qreal shown) { return _look.scaleFrom + (1.0 - _look.scaleFrom) * shown; };
    if (!_old.isNull())
        scaleOver(_frame, _old, centre, scaleAt(1.0 - v), QPointF(), std::clamp<qreal>(1.0 - v, 0, 1));
    scaleOver(_frame, _compositor.render(dpr), centre, scaleAt(v), QPointF(0, contentOffset() * dpr),
              std::clamp<qreal>(v, 0, 1));
    p.drawImage(QPointF(0, 0), _frame);
}

} // namespace qv
