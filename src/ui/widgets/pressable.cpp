#include "ui/widgets/pressable.h"

#include "base/frame_clock.h"
#include "ui/theme.h"
#include "ui/widgets/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace qv {

namespace {

constexpr qreal focusScale = pressableLook.focusScale;
constexpr qreal ringWidth = pressableLook.ringWidth;

// A round control that animates on every frame (the connect orb) would
// stroke a large antialiased circle each time: its focus ring, grown by
// `scale` about the box's centre, is kept as a picture of device pixels and
// copied to a whole pixel, the ring keeping its fraction inside the picture.
// The pictures are shared by geometry (a handful on screen at once).
bool paintRoundRingKept(QPainter &p, const QRectF &box, qreal scale)
{
    const QTransform dt = p.deviceTransform();
    const qreal dpr = dt.m11();
    if (dt.type() > QTransform::TxScale || dpr <= 0 || std::abs(dt.m22() - dpr) > 1e-9 || scale <= 0)
        return false;
    // The ring as drawn in device pixels: its centre, the diameter of the
    // middle of its stroke and the stroke's width.
    const QPointF centre = dt.map(box.center());
    const qreal width = ringWidth * dpr;
    const qreal diameter = std::min(box.width(), box.height()) * scale * dpr - width;
    const qreal reach = (diameter + width) / 2 + 1;
    const QPoint corner(int(std::floor(centre.x() - reach)), int(std::floor(centre.y() - reach)));
    const QPointF inside = centre - QPointF(corner);
    const int side = int(std::ceil(inside.x() + reach)) + 1;
    const auto q = [](qreal v) { return qRound(v * 64); }; // to 1/64 pixel
    using Key = std::array<int, 5>;
    const Key key{side, q(inside.x()), q(inside.y()), q(diameter), q(width)};
    static std::vector<std::pair<Key, QImage>> kept;
    auto it = std::find_if(kept.begin(), kept.end(), [&](const auto &entry) { return entry.first == key; });
    if (it == kept.end()) {
        if (kept.size() >= 8)
            kept.clear();
        QImage ring(side, side, QImage::Format_ARGB32_Premultiplied);
        ring.fill(Qt::transparent);
        QPainter ip(&ring);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.setPen(QPen(focusRing, width));
        ip.setBrush(Qt::NoBrush);
        ip.drawEllipse(inside, diameter / 2, diameter / 2);
        ip.end();
        kept.emplace_back(key, ring);
        it = kept.end() - 1;
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setWorldTransform(p.deviceTransform().inverted(), true);
    p.drawImage(QPoint(corner), it->second);
    p.restore();
    return true;
}

// One button node: its label, enabled as the control is, with the press
// action. Role and state are read from the control each time they are asked
// for, so they follow its current tap.
class PressableAccessible : public QAccessibleWidget {
public:
    explicit PressableAccessible(Pressable *w)
        : QAccessibleWidget(w, QAccessible::Button)
    {
    }
    Pressable *pressable() const { return static_cast<Pressable *>(widget()); }

    QAccessible::Role role() const override
    {
        if (!pressable()->isButton())
            return QAccessible::Grouping;
        return pressable()->checked() ? QAccessible::CheckBox : QAccessible::Button;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return pressable()->label();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.disabled = !pressable()->tappable();
        s.focusable = pressable()->tappable();
        s.pressed = pressable()->pressed();
        s.busy = pressable()->busyState();
        if (const auto expanded = pressable()->expanded()) {
            s.expandable = true;
            s.expanded = *expanded;
            s.collapsed = !*expanded;
        }
        if (const auto checked = pressable()->checked()) {
            s.checkable = true;
            s.checked = *checked;
        }
        if (const auto selected = pressable()->selected()) {
            s.selectable = true;
            s.selected = *selected;
        }
        return s;
    }
    QStringList actionNames() const override
    {
        if (!pressable()->tappable())
            return {};
        return {QAccessibleActionInterface::pressAction()};
    }
    void doAction(const QString &name) override
    {
        if (name == QAccessibleActionInterface::pressAction() && pressable()->tappable())
            pressable()->activate();
    }
};

} // namespace

QAccessibleInterface *detail::pressableAccessible(Pressable *pressable)
{
    return new PressableAccessible(pressable);
}

Pressable::Pressable(QWidget *parent)
    : QWidget(parent)
    , _scale(pressableLook.scaleChange, settleCurve())
    , _decor(new Decor(this, [this](QPainter &p) { _paintKept(p); }))
    , _compositor(this)
{
    detail::installAccessibleFactory();
    setAttribute(Qt::WA_Hover, false);
    _scale.jumpTo(1.0);
    connect(&_scale, &Tween::valueChanged, this, [this](qreal scale) {
        _compositor.setActive(std::abs(scale - 1.0) > 1e-4 && _compositor.hasVisibleChildren());
        refresh();
    });
    _applyTappable();
    updateReach();
}

Pressable::~Pressable()
{
    delete _decor;
}

void Pressable::setOnTap(Callback onTap)
{
    const bool was = tappable();
    _onTap = std::move(onTap);
    if (was != tappable())
        _applyTappable();
}

void Pressable::_applyTappable()
{
    if (tappable()) {
        setCursor(Qt::PointingHandCursor);
        // Keyboard and remote focus only: a click does not move the focus.
        setFocusPolicy(Qt::TabFocus);
    } else {
        unsetCursor();
        _setPressed(false);
        if (hasFocus() && holdsFocusWhileInert()) {
            // Keeps the focus and its ring where the person is (a button
            // that went busy under Enter); Tab cannot bring it back once it
            // has moved on (focusOutEvent).
        } else {
            setFocusPolicy(Qt::NoFocus);
            if (hasFocus())
                clearFocus();
            _setFocused(false);
        }
    }
    notifyAccessibleState();
    refresh();
}

void Pressable::setExpanded(std::optional<bool> expanded)
{
    if (expanded == _expanded)
        return;
    _expanded = expanded;
    notifyAccessibleState();
}

void Pressable::setChecked(std::optional<bool> checked)
{
    if (checked == _checked)
        return;
    _checked = checked;
    notifyAccessibleState();
}

void Pressable::setSelected(std::optional<bool> selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    notifyAccessibleState();
}

void Pressable::notifyAccessibleState()
{
    if (!QAccessible::isActive())
        return;
    QAccessible::State changed;
    changed.disabled = true;
    changed.focusable = true;
    changed.busy = true;
    changed.expanded = true;
    changed.collapsed = true;
    changed.checked = true;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void Pressable::setRadius(qreal radius)
{
    _radius = radius;
    refresh();
}

void Pressable::setCircle(bool circle)
{
    _circle = circle;
    refresh();
}

void Pressable::setLabel(const QString &label)
{
    setAccessibleName(label);
}

void Pressable::setChild(QWidget *child)
{
    swapChild(this, _child, child);
}

qreal Pressable::targetScale() const
{
    if (_pressed)
        return _pressedScale;
    if (_focused)
        return focusScale;
    return 1.0;
}

void Pressable::activate()
{
    if (!_onTap)
        return;
    // Keep the callback alive even if it replaces or deletes this control.
    Callback tap = _onTap;
    emit tapped();
    tap();
}

void Pressable::refresh()
{
    _picture.invalidate();
    if (_decor && _decor->isAttached())
        _decor->refresh();
    else
        update();
}

void Pressable::updateReach()
{
    // The focused growth reaches out by half the extra size, plus the ring.
    const qreal grow = std::max(width(), height()) * (focusScale - 1.0) / 2.0 + 2.0;
    const QMarginsF under = underReach();
    if (_decor)
        _decor->setReach(QMarginsF(std::max(grow, under.left()), std::max(grow, under.top()),
                                   std::max(grow, under.right()), std::max(grow, under.bottom())));
}

void Pressable::_setPressed(bool pressed)
{
    if (pressed == _pressed)
        return;
    _pressed = pressed;
    emit pressedChanged(pressed);
    _animateScale();
}

void Pressable::_setFocused(bool focused)
{
    if (focused == _focused)
        return;
    _focused = focused;
    emit focusedChanged(focused);
    _animateScale();
}

void Pressable::_animateScale()
{
    _scale.animateTo(targetScale());
    refresh();
}

// ---------------------------------------------------------------- painting

void Pressable::paintContent(QPainter &, const QRectF &) {}

void Pressable::setKeepsPicture(bool keep)
{
    _keepPicture = keep;
    if (!keep)
        _picture.release();
    refresh();
}

void Pressable::_paintKept(QPainter &p)
{
    // While child widgets are drawn scaled with the control, their own
    // changes would not reach the kept picture.
    if (!_keepPicture || _compositor.active()) {
        _paintAll(p);
        return;
    }
    const QRectF area = QRectF(rect()).marginsAdded(_decor ? _decor->reach() : QMarginsF());
    _picture.draw(p, area, [this](QPainter &ip) {
        ip.setFont(font());
        _paintAll(ip);
    });
}

void Pressable::_paintAll(QPainter &p)
{
    const QRectF box(0, 0, width(), height());
    const qreal scale = _scale.value();
    p.save();
    p.setOpacity(p.opacity() * contentOpacity());
    const QPointF c = box.center();
    p.translate(c);
    p.scale(scale, scale);
    p.translate(-c);
    paintUnder(p, box);
    paintContent(p, box);
    if (_compositor.active())
        _compositor.paint(p);
    p.restore();
    // Kept only at a scale that stays: one that is changing would make a
    // new picture on every frame.
    if (_focused && _circle && !_scale.running() && paintRoundRingKept(p, box, scale))
        return;
    if (_focused) {
        // The ring grows with the content; its stroke lies inside the box.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(c);
        p.scale(scale, scale);
        p.translate(-c);
        QPen pen(focusRing, ringWidth / scale);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const qreal inset = ringWidth / scale / 2;
        const QRectF ring = box.adjusted(inset, inset, -inset, -inset);
        if (_circle) {
            const qreal d = std::min(ring.width(), ring.height());
            p.drawEllipse(QRectF(ring.center().x() - d / 2, ring.center().y() - d / 2, d, d));
        } else {
            const qreal r = std::max<qreal>(0, std::min(_radius - inset, std::min(ring.width(), ring.height()) / 2));
            p.drawRoundedRect(ring, r, r);
        }
        p.restore();
    }
}

void Pressable::paintEvent(QPaintEvent *)
{
    if (_decor && _decor->isAttached())
        return; // drawn by the decor, under the child widgets
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    _paintKept(p);
}

// -------------------------------------------------------------------- input

void Pressable::mousePressEvent(QMouseEvent *event)
{
    if (!tappable() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    AppActivity::instance().poke();
    _setPressed(true);
    event->accept();
}

void Pressable::mouseMoveEvent(QMouseEvent *event)
{
    // Leaving the control cancels the tap.
    if (_pressed && !rect().contains(event->position().toPoint()))
        _setPressed(false);
    event->accept();
}

void Pressable::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !_pressed) {
        event->ignore();
        return;
    }
    _setPressed(false);
    event->accept();
    if (tappable() && rect().contains(event->position().toPoint()))
        activate(); // a desktop has no selection haptic to play first
}

void Pressable::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select:
        if (tappable()) {
            event->accept();
            if (!event->isAutoRepeat())
                activate();
            return;
        }
        if (hasFocus()) {
            event->accept(); // a busy control takes the key and does nothing
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void Pressable::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    _setFocused(tappable() || holdsFocusWhileInert());
}

void Pressable::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    _setFocused(false);
    _setPressed(false);
    // A control that kept the focus without a tap gives up its place in the
    // Tab order once the focus has moved on (not when the window is left:
    // the focus comes back to it then).
    if (!tappable() && event->reason() != Qt::ActiveWindowFocusReason)
        setFocusPolicy(Qt::NoFocus);
}

void Pressable::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_decor)
        _decor->attach();
    if (_autofocus && !_autofocusDone && tappable()) {
        _autofocusDone = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void Pressable::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Nothing to copy from while off screen (a window in the tray keeps none).
    _picture.release();
}

void Pressable::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateReach();
}

void Pressable::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange:
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
        refresh(); // the kept picture shows the old look
        break;
    default:
        break;
    }
    if (event->type() == QEvent::ParentChange && isVisible() && _decor)
        _decor->attach();
}

} // namespace qv
