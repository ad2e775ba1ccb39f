/*
 * Paints a filled or outlined button whose label row and busy spinner cross-fade, on top of the
 * tap handling inherited from Pressable. Changes of the tap or the busy state go through _sync,
 * which decides the tap Pressable gets, the targets of the two tweens and whether the spinner
 * clock needs a listener. The tweens and the clock then call refresh as they move, and painting
 * reads their current values.
 */
#include "ui/widgets/button.h"

#include "base/frame_clock.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/text_layout.h"
#include "ui/widgets/text_scale.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qv {

QString toString(ButtonKind kind)
{
    switch (kind) {
    case ButtonKind::primary:
        return QStringLiteral("ButtonKind.primary");
    case ButtonKind::ghost:
        return QStringLiteral("ButtonKind.ghost");
    case ButtonKind::telegram:
        return QStringLiteral("ButtonKind.telegram");
    }
    return {};
}

QvButton::QvButton(const QString &label, ButtonKind kind, QWidget *parent)
    : QvButton(label, kind, nullptr, parent)
{
}

QvButton::QvButton(const QString &label, ButtonKind kind, Callback onTap, QWidget *parent)
    : Pressable(parent)
    , _label(label)
    , _kind(kind)
    , _tap(std::move(onTap))
    , _opacity(buttonLook.change)
    , _busyMix(buttonLook.change)
{
    setPressedScale(buttonLook.pressedScale);
    setRadius(buttonLook.radius);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Set before the signals are connected, so a new button starts at its final opacity; the _sync
    // below then heads for the value it already has.
    _opacity.jumpTo(_tap ? 1.0 : 0.5);
    connect(&_opacity, &Tween::valueChanged, this, [this] { refresh(); });
    connect(&_busyMix, &Tween::valueChanged, this, [this] { refresh(); });
    // The listener stays until the fade ends, since the spinner is still visible while fading out;
    // _busy is checked because the tween also finishes after fading in.
    connect(&_busyMix, &Tween::finished, this, [this] {
        // The spinner turns only while it shows.
        if (!_busy && _spin)
            _spin->removeListener(this);
    });
    _sync();
    updateReach();
}

void QvButton::_sync()
{
    // While busy, Pressable gets an empty callback but _tap keeps the real one, which is handed
    // back when busy ends. The opacity follows _tap, so a busy button with a tap is not dimmed.
    setOnTap(_busy ? Callback() : _tap);
    // Each heads for its target from wherever it is, also when a change
    // is reversed before it showed (busy for a moment after a quick failure).
    _opacity.animateTo(_tap ? 1.0 : 0.5);
    _busyMix.animateTo(_busy ? 1.0 : 0.0);
    if (_busy) {
        if (!_spin)
            _spin = new FrameClock(60, this);
        // A button made busy again before its spinner faded out still has its listener; adding
        // another would refresh it twice per frame.
        if (_spin->listenerCount() == 0)
            _spin->addListener(this, [this] { refresh(); });
    }
    refresh();
}

void QvButton::setText(const QString &label)
{
    _label = label;
    updateGeometry();
    refresh();
}

void QvButton::setKind(ButtonKind kind)
{
    _kind = kind;
    // The reach depends on the kind: the filled kinds have a glow around the box, ghost has none.
    updateReach();
    refresh();
}

void QvButton::setIcon(std::optional<Icon> icon)
{
    _icon = icon;
    updateGeometry();
    refresh();
}

void QvButton::setBusy(bool busy)
{
    if (busy == _busy)
        return;
    _busy = busy;
    _sync();
}

void QvButton::setTap(Callback onTap)
{
    _tap = std::move(onTap);
    _sync();
}

void QvButton::setButtonHeight(int height)
{
    _height = height;
    updateGeometry();
    refresh();
}

void QvButton::setFontSize(qreal size)
{
    _fontSize = size;
    updateGeometry();
    refresh();
}

std::optional<Shadow> QvButton::_glow() const
{
    switch (_kind) {
    case ButtonKind::primary:
        return Qv::glow(brand, 0.85);
    case ButtonKind::telegram:
        return Qv::glow(telegramBlue, 0.8);
    case ButtonKind::ghost:
        return std::nullopt;
    }
    return std::nullopt;
}

QMarginsF QvButton::underReach() const
{
    const auto g = _glow();
    return g ? g->extent() : QMarginsF();
}

qreal QvButton::_shownFontSize() const
{
    return _fontSize * textScaleOf(this);
}

bool QvButton::event(QEvent *event)
{
    if (changesTextScale(event)) {
        updateGeometry();
        refresh();
    }
    return Pressable::event(event);
}

qreal QvButton::_contentWidth() const
{
    const QFontMetricsF fm(strongStyle.withSize(_shownFontSize()).font());
    qreal w = fm.horizontalAdvance(_label);
    if (_icon)
        w += buttonLook.iconSize + buttonLook.iconGap;
    return w;
}

qreal QvButton::labelFit() const
{
    // At least 1, so that a very narrow button does not get a zero or negative scale. A row 200
    // wide with room for 160 gives 0.8.
    const qreal room = std::max<qreal>(1, width() - 2 * buttonLook.fitPadding);
    const qreal w = _contentWidth();
    return w > room ? room / w : 1.0;
}

QSize QvButton::sizeHint() const
{
    return {int(std::ceil(_contentWidth() + 2 * buttonLook.sidePadding)), _height};
}

QSize QvButton::minimumSizeHint() const
{
    return {_height, _height};
}

void QvButton::paintUnder(QPainter &p, const QRectF &box)
{
    if (const auto g = _glow())
        paintShadow(p, box, buttonLook.radius, *g);
}

void QvButton::paintContent(QPainter &p, const QRectF &box)
{
    const QRectF body = box;
    switch (_kind) {
    case ButtonKind::primary:
        p.setPen(Qt::NoPen);
        p.setBrush(brandGradient(body));
        p.drawRoundedRect(body, buttonLook.radius, buttonLook.radius);
        break;
    case ButtonKind::telegram:
        p.setPen(Qt::NoPen);
        p.setBrush(telegramGradient(body));
        p.drawRoundedRect(body, buttonLook.radius, buttonLook.radius);
        break;
    case ButtonKind::ghost:
        p.setPen(QPen(hairline, 1));
        p.setBrush(Qt::NoBrush);
        // Moved half a pixel inwards so the 1-pixel outline lies wholly inside the box; the radius
        // shrinks by the same amount to keep the corners parallel.
        p.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), buttonLook.radius - 0.5, buttonLook.radius - 0.5);
        break;
    }

    // The painter's opacity is multiplied in, not replaced: at a mix of 0.25 the label gets 0.75
    // of it and the spinner 0.25.
    const qreal base = p.opacity();
    const qreal busyMix = _busyMix.value();
    if (busyMix < 1.0) {
        // The label row, centred, shrunk to fit one line.
        p.save();
        p.setOpacity(base * (1.0 - busyMix));
        const qreal fit = labelFit();
        const qreal w = _contentWidth();
        p.translate(body.center());
        p.scale(fit, fit);
        qreal x = -w / 2;
        if (_icon) {
            const qreal icon = buttonLook.iconSize;
            paintIcon(p, *_icon, QRectF(x, -icon / 2, icon, icon), white);
            x += icon + buttonLook.iconGap;
        }
        const TextStyle style = strongStyle.withSize(_shownFontSize()).withColor(white);
        const QFontMetricsF fm(style.font());
        // x + w / 2 is the width the icon and its gap took, so the label gets the rest of the row
        // plus a spare pixel: with w = 100 and 28 taken, 73.
        drawStyledText(p, QRectF(x, -fm.height() / 2, w - (x + w / 2) + 1, fm.height()), _label, style,
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine);
        p.restore();
    }
    if (busyMix > 0.0) {
        p.save();
        p.setOpacity(base * busyMix);
        const qreal d = buttonLook.spinnerSize;
        const QRectF spinBox(body.center().x() - d / 2, body.center().y() - d / 2, d, d);
        Spinner::paint(p, spinBox, white, buttonLook.spinnerStroke, _spin ? _spin->value() : 0.0);
        p.restore();
    }
}

} // namespace qv
