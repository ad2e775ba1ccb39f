/*
 * Gives the account screens their shared text helpers, a device slider, an on/off switch and a
 * centred scrolling column. In the slider, pointer and key input ends in _moveTo, which snaps the
 * value and reports it; values set by the program are snapped the same way but reported to nobody.
 * The switch never changes itself: a tap only asks, and the owner answers with setOn. The halo and
 * the knob are tweens whose steps trigger the repaint.
 */
#include "ui/screens/account/account.h"

#include "state/pricing.h"
#include "ui/theme.h"
#include "ui/widgets/thin_scroll_bar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace qv {

QString priceText(qint64 roubles)
{
    return QString::number(roubles) + QChar(0x00A0) + QStringLiteral("₽");
}

QString shownLink(const QString &link)
{
    for (const QLatin1String scheme : {QLatin1String("https://"), QLatin1String("http://")}) {
        if (link.startsWith(scheme)) // case-sensitive: only the lower-case scheme
            return link.mid(scheme.size());
    }
    return link;
}

QString isolatedText(const QString &text)
{
    constexpr char16_t kFirstStrongIsolate = 0x2068;
    constexpr char16_t kPopIsolate = 0x2069;
    QString out;
    out.reserve(text.size() + 2);
    out.append(QChar(kFirstStrongIsolate));
    // Goes by UTF-16 units. Both halves of a surrogate pair lie above U+2069, so an emoji in the
    // text stays whole.
    for (const QChar c : text) {
        // U+2066..U+2069: the isolate initiators and their terminator.
        if (c.unicode() < 0x2066 || c.unicode() > kPopIsolate)
            out.append(c);
    }
    out.append(QChar(kPopIsolate));
    return out;
}

// Looks for fragments anywhere in the lower-cased label, so the fragments must be lower case too.
// The first group that matches wins: "Windows TV" is a television, as "tv" is tried before
// "windows". An empty or unknown label gives the phone.
Icon deviceIcon(const QString &label)
{
    const QString l = label.toLower();
    const auto any = [&l](std::initializer_list<const char16_t *> words) {
        return std::any_of(words.begin(), words.end(),
                           [&l](const char16_t *w) { return l.contains(QString::fromUtf16(w)); });
    };
    if (any({u"tv", u"телев"}))
        return Icon::Television;
    if (any({u"mac", u"windows", u"ноут", u"pc"}))
        return Icon::Laptop;
    if (any({u"ipad", u"планш"}))
        return Icon::Tablet;
    return Icon::Phone;
}

// ------------------------------------------------------------------- slider

namespace {
constexpr qreal kTrackHeight = 6;
constexpr qreal kThumbRadius = 10;
// Also the inset of the track at both ends, which leaves the full halo room when the thumb stands
// at the minimum or maximum.
constexpr qreal kHaloRadius = 22;
} // namespace

DeviceSlider::DeviceSlider(QWidget *parent)
    : QWidget(parent)
    , _halo(std::chrono::milliseconds(150), settleCurve())
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Устройств"));
    connect(&_halo, &Tween::valueChanged, this, [this] { update(); });
}

void DeviceSlider::setRange(double minimum, double maximum, int steps)
{
    // The maximum is never left below the minimum, since std::clamp in _snap needs ordered bounds.
    // The old value is snapped into the new range without moved() being sent.
    _min = minimum;
    _max = std::max(minimum, maximum);
    _steps = std::max(0, steps);
    _value = _snap(_value);
    _syncName();
    update();
}

void DeviceSlider::setValue(double value)
{
    const double v = _snap(value);
    // An exact comparison is enough: both numbers came out of _snap.
    if (v == _value)
        return;
    _value = v;
    _syncName();
    update();
}

void DeviceSlider::_syncName()
{
    setAccessibleDescription(QString::number(std::lround(_value)));
}

// With a range of 1 to 10 in 9 steps, a step is 1 and 3.4 becomes 1 + round(2.4) = 3.
double DeviceSlider::_snap(double v) const
{
    // A NaN would pass through std::clamp unchanged, so it is replaced first; infinities of either
    // sign also become the minimum.
    if (!std::isfinite(v))
        v = _min;
    v = std::clamp(v, _min, _max);
    // An empty range would make the step zero and the division below meaningless.
    if (_steps > 0 && _max > _min) {
        const double step = (_max - _min) / _steps;
        v = _min + std::round((v - _min) / step) * step;
    }
    // Rounding in the multiplication can land a hair past the maximum, hence the second clamp.
    return std::clamp(v, _min, _max);
}

void DeviceSlider::stepBy(int n)
{
    // A continuous slider has no step of its own and moves by a tenth of its range.
    const double step = _steps > 0 ? (_max - _min) / _steps : (_max - _min) / 10;
    _moveTo(_value + n * step);
}

// The value is stored before the signal, so a handler reads the new one from value(), and a
// handler that calls setValue with it changes nothing. A drag that stays within one step sends
// nothing.
void DeviceSlider::_moveTo(double v)
{
    v = _snap(v);
    if (v == _value)
        return;
    _value = v;
    _syncName();
    update();
    emit moved(_value);
}

QRectF DeviceSlider::_track() const
{
    // At 240 pixels wide the track runs from 22 to 218. The minimum width of 1 keeps the division
    // in _valueAt valid in a very narrow widget.
    return QRectF(kHaloRadius, height() / 2.0 - kTrackHeight / 2, std::max(1.0, width() - 2 * kHaloRadius),
                  kTrackHeight);
}

double DeviceSlider::_valueAt(qreal x) const
{
    // Inverse of the thumb position in paintEvent: on a 240-pixel widget with a range of 1 to 5, x
    // = 120 is halfway and gives 3. The result is not snapped yet; _moveTo does that.
    const QRectF t = _track();
    const double f = std::clamp((x - t.left()) / t.width(), 0.0, 1.0);
    return _min + f * (_max - _min);
}

void DeviceSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF t = _track();
    // An empty range puts the thumb at the left end instead of dividing by zero.
    const double f = _max > _min ? (_value - _min) / (_max - _min) : 0.0;
    const qreal x = t.left() + f * t.width();
    p.setPen(Qt::NoPen);
    p.setBrush(glassLine);
    p.drawRoundedRect(t, kTrackHeight / 2, kTrackHeight / 2);
    p.setBrush(brand);
    p.drawRoundedRect(QRectF(t.left(), t.top(), x - t.left(), t.height()), kTrackHeight / 2, kTrackHeight / 2);
    const QPointF c(x, t.center().y());
    // Radius and opacity grow together: at the focus level of 0.6 the halo has a radius of 13.2
    // and an opacity of 0.09.
    if (_halo.value() > 0) {
        p.setBrush(withOpacity(brand, 0.15 * _halo.value()));
        p.drawEllipse(c, kHaloRadius * _halo.value(), kHaloRadius * _halo.value());
    }
    p.setBrush(white);
    p.drawEllipse(c, kThumbRadius, kThumbRadius);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(focusRing, pressableLook.ringWidth));
        p.drawEllipse(c, kThumbRadius + 4, kThumbRadius + 4);
    }
}

void DeviceSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Set before setFocus below, because focusInEvent reads it to choose the full halo over the
    // weaker focus one.
    _dragging = true;
    _halo.animateTo(1);
    setFocus(Qt::MouseFocusReason);
    _moveTo(_valueAt(event->position().x()));
    event->accept();
}

void DeviceSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!_dragging)
        return QWidget::mouseMoveEvent(event);
    _moveTo(_valueAt(event->position().x()));
    event->accept();
}

void DeviceSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_dragging)
        return QWidget::mouseReleaseEvent(event);
    _dragging = false;
    // Falls back to the same level that focusInEvent uses, or to nothing when the focus went
    // elsewhere during the drag.
    _halo.animateTo(hasFocus() ? 0.6 : 0);
    _moveTo(_valueAt(event->position().x()));
    event->accept();
}

void DeviceSlider::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        stepBy(layoutDirection() == Qt::RightToLeft && event->key() == Qt::Key_Left ? 1 : -1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        stepBy(layoutDirection() == Qt::RightToLeft && event->key() == Qt::Key_Right ? -1 : 1);
        break;
    case Qt::Key_Home:
        _moveTo(_min);
        break;
    case Qt::Key_End:
        _moveTo(_max);
        break;
    default:
        return QWidget::keyPressEvent(event);
    }
    // Accepted even when the value is already at its limit, so the key does not travel on to a
    // parent such as the scroll area.
    event->accept();
}

void DeviceSlider::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    _halo.animateTo(_dragging ? 1 : 0.6);
    update();
}

void DeviceSlider::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // During a drag the halo stays; the release then finds no focus and fades it out.
    if (!_dragging)
        _halo.animateTo(0);
    update();
}

// ------------------------------------------------------------------- switch

ToggleSwitch::ToggleSwitch(bool on, std::function<void(bool)> onChange, QWidget *parent)
    : Pressable(parent)
    , _on(on)
    , _onChange(std::move(onChange))
    , _knob(std::chrono::milliseconds(200), settleCurve())
{
    setRadius(16);
    setPressedScale(0.95);
    // Jumps, so that a switch created as on does not slide there when first shown.
    _knob.jumpTo(on ? 1 : 0);
    setChecked(on);
    connect(&_knob, &Tween::valueChanged, this, [this] { refresh(); });
    setOnTap([this] {
        // Passes the wanted value and leaves _on alone. If the owner does not call setOn, the
        // switch keeps showing the old state.
        if (_onChange)
            _onChange(!_on);
    });
}

void ToggleSwitch::setOn(bool on)
{
    if (on == _on)
        return;
    _on = on;
    _knob.animateTo(on ? 1 : 0);
    refresh();
    setChecked(on);
}

void ToggleSwitch::paintContent(QPainter &p, const QRectF &box)
{
    p.setRenderHint(QPainter::Antialiasing);
    const qreal k = _knob.value();
    // The 52 by 32 track is centred in whatever box it is given.
    const QRectF track = QRectF(0, 0, 52, 32).translated(box.center() - QPointF(26, 16));
    // On: a brand thumb on the brand track at half strength.
    p.setPen(QPen(lerpColor(hairline, withOpacity(brand, 0.5), k), 1.5));
    p.setBrush(lerpColor(glassFill, withOpacity(brand, 0.5), k));
    // Inset by half the pen's 1.5, which keeps the outline inside the track's bounds.
    p.drawRoundedRect(track.adjusted(0.75, 0.75, -0.75, -0.75), 16, 16);
    // The knob grows from radius 8 to 12 while its centre travels from 16 to 36, ending 16 from
    // the right edge; halfway it has radius 10 at 26.
    const qreal r = 8 + 4 * k;
    const QPointF c(track.left() + 16 + k * 20, track.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(lerpColor(inkMuted, brand, k));
    p.drawEllipse(c, r, r);
}

// --------------------------------------------------------------- tab column

TabColumn::TabColumn(QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea;
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    useThinScrollBars(_scroll);
    outer->addWidget(_scroll);
    _content = new QWidget;
    _scroll->setWidget(_content);
    // The scroll area gives what it holds an opaque fill; the tab's column
    // shows the backdrop behind it, as every screen does. The controls'
    // glows are painted in the content, under its children.
    _content->setAutoFillBackground(false);
    _content->setProperty("qvDecorRoot", true);
    _column = new QVBoxLayout(_content);
    _column->setSpacing(14);
}

void TabColumn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The window's width decides the class, not the width of this column.
    const int maxWidth = Qv::widthClass(window()->width()) == WidthClass::television ? 1500 : 760;
    const int w = width() - ThinScrollBar::kThickness;
    // With 1000 pixels available and a limit of 760, each side gets 120; with 700 the difference
    // is negative and the minimum of 20 applies.
    const int side = std::max(20, (w - maxWidth) / 2);
    _column->setContentsMargins(side, 28, side, 120);
}

} // namespace qv

#include "moc_account.cpp"
