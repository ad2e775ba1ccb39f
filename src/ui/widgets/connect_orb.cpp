#include "ui/widgets/connect_orb.h"

#include "ui/reduced_motion.h"

#include "base/environment.h"

#include "ui/widgets/raster.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

namespace {

constexpr double kCycleSeconds = 6.0; // glow, rings and arc repeat every 6 s
constexpr int kIdleFps = 20;
constexpr int kConnectingFps = 60;
constexpr qreal kShakeReach = 10; // widest swing of the shake, pixels
// The glow is kept as its radial profile (see fillRadialOver) of this many
// steps; each frame draws it at its breathing radius by hand.
constexpr int kGlowSteps = 2048;
// The highlight spills a little over the sphere's edge (0.28, 0.34 off centre,
// radius 0.7): the kept sphere image covers this much of the radius.
constexpr qreal kSphereExtent = 1.15;

bool near(qreal a, qreal b)
{
    return std::abs(a - b) < 1e-3;
}

// One frame of the orb, painted over the previous steps: glow, rings, flash
// ring, sphere (with highlight and rim, from the kept image) and, while
// connecting, the comet arc.
struct OrbPainter {
    double phase;
    VpnStatus status;
    QColor color;
    qreal burst;
    qreal radius;

    void paint(QPainter &p, QPointF c, const QImage &glow, const QImage &sphere, qreal sphereHalf, QImage &rings,
               QImage &arc, qreal scale) const
    {
        const qreal R = radius;
        const bool on = status == VpnStatus::on;
        const bool connecting = status == VpnStatus::connecting;
        const double a = phase;
        const double theta = 2 * std::numbers::pi * a;

        // Glow, breathing twice per cycle, the rings drifting outward, evenly
        // staggered, and the flash ring when the tunnel comes up: drawn by
        // hand into a reused picture (device pixels) that reaches the surface
        // in one blit.
        const qreal g = (on ? 1.55 : 1.35) * R * (1 + 0.04 * std::sin(2 * theta));
        {
            const bool flash = burst > 0 && burst < 1;
            const qreal reach = std::max((flash ? 1.9 : 1.44) * R, g) + 5;
            const Placed at = place(p, c, reach, scale, rings);
            // The sphere covers the glow's middle.
            fillRadialOver(rings, at.mid, g * scale, glow, std::max<qreal>(0, R * scale - 3));
            const int n = connecting ? 3 : 2;
            const double k = connecting ? 3.0 : 1.2;
            const qreal peak = connecting ? 0.55 : 0.28;
            for (int i = 0; i < n; ++i) {
                const double m = std::fmod(a * k + double(i) / n, 1.0);
                const qreal r = (1.02 + 0.42 * m) * R;
                strokeCircleOver(rings, at.mid, r * scale, 1.4 * scale, withOpacity(color, (1 - m) * peak));
            }
            if (flash) {
                const qreal r = (1 + 0.9 * burst) * R;
                strokeCircleOver(rings, at.mid, r * scale, 6 * (1 - burst) * scale,
                                 withOpacity(color, 0.9 * (1 - burst)));
            }
            p.drawImage(at.target, rings, QRectF(0, 0, at.side, at.side));
        }

        // Sphere, highlight and rim.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QRectF(c.x() - sphereHalf, c.y() - sphereHalf, 2 * sphereHalf, 2 * sphereHalf), sphere);

        // The comet arc: one turn every 2 s, clockwise, transparent at its
        // tail and brightening to the head colour at its leading end, by hand
        // into its own reused picture. Its colours follow a conical gradient
        // over the arc's own span so the head colour shows.
        if (connecting) {
            const qreal ar = R + 10;
            const double start = 3 * theta;   // clockwise from 3 o'clock
            constexpr double spanTurn = 0.35; // 0.7π of the full turn
            const Placed at = place(p, c, ar + 5, scale, arc);
            // The gradient's position q lies 1 − q of the turn clockwise from
            // the tail: transparent behind it (its round end stays clear),
            // the head colour, the accent, and clear again at the tail.
            const QRgb clear = 0;
            const QRgb head = qPremultiply(orbArcHead.rgba());
            const QRgb accent = qPremultiply(color.rgba());
            const auto mix = [](QRgb x, QRgb y, double t) {
                const auto ch = [t](int u, int v) { return int(std::lround(u + (v - u) * t)); };
                return qRgba(ch(qRed(x), qRed(y)), ch(qGreen(x), qGreen(y)), ch(qBlue(x), qBlue(y)),
                             ch(qAlpha(x), qAlpha(y)));
            };
            strokeArcOver(arc, at.mid, ar * scale, 4 * scale, start, spanTurn * 2 * std::numbers::pi, [=](qreal angle) {
                double q = std::fmod((start - angle) / (2 * std::numbers::pi), 1.0);
                if (q < 0)
                    q += 1;
                if (q <= 0.5)
                    return clear;
                if (q < 1 - spanTurn - 0.05)
                    return mix(clear, head, (q - 0.5) / (0.5 - spanTurn - 0.05));
                if (q <= 1 - spanTurn)
                    return head;
                if (q < 1 - spanTurn / 2)
                    return mix(head, accent, (q - (1 - spanTurn)) / (spanTurn / 2));
                return mix(accent, clear, (q - (1 - spanTurn / 2)) / (spanTurn / 2));
            });
            p.drawImage(at.target, arc, QRectF(0, 0, at.side, at.side));
        }
    }

    // A reused picture of device pixels around `c` reaching `reach`, cleared:
    // its corner lies on a whole device pixel and the centre keeps its
    // fraction, so what is drawn in it stays concentric with the sphere.
    // (Device coordinates with or without the pixel ratio, depending on the
    // platform's painter.)
    struct Placed {
        QPointF mid;   // the centre in the picture's pixels
        QRectF target; // where the picture goes, in painter coordinates
        int side = 0;  // pixels of the picture in use
    };
    static Placed place(QPainter &p, QPointF c, qreal reach, qreal scale, QImage &picture)
    {
        Placed out;
        out.side = int(std::ceil(2 * reach * scale));
        if (picture.width() < out.side || picture.height() < out.side)
            picture = QImage(out.side, out.side, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        const QTransform dt = p.deviceTransform();
        const qreal dtScale = std::sqrt(std::abs(dt.determinant()));
        const qreal toDevice = dtScale > 0 ? scale / dtScale : 1.0;
        const QPointF dev = dt.map(c) * toDevice;
        const QPointF corner(std::floor(dev.x()) - out.side / 2, std::floor(dev.y()) - out.side / 2);
        out.mid = dev - corner;
        const QPointF at = dt.inverted().map(corner / toDevice);
        out.target = QRectF(at, QSizeF(out.side / scale, out.side / scale));
        return out;
    }
};

int sphereKind(VpnStatus status)
{
    switch (status) {
    case VpnStatus::on:
        return 1;
    case VpnStatus::error:
        return 2;
    case VpnStatus::off:
    case VpnStatus::connecting:
        break;
    }
    return 0;
}

} // namespace

// ------------------------------------------------------------------ OrbLayer

QColor OrbLayer::accentOf(VpnStatus status)
{
    switch (status) {
    case VpnStatus::on:
        return okGreen;
    case VpnStatus::error:
        return badRed;
    case VpnStatus::off:
    case VpnStatus::connecting:
        break;
    }
    return brand;
}

qreal OrbLayer::reachOf(qreal radius)
{
    // The flash ring at its largest (1.9 R), the breathing glow (1.61 R) and
    // the arc (R + 12), with a pixel for antialiasing.
    return std::max({1.9 * radius, 1.55 * 1.04 * radius, radius + 12}) + 2;
}

const QImage &OrbLayer::_glow(const QColor &color, bool on)
{
    if (!_glowImage.isNull() && color == _glowColor && on == _glowOn)
        return _glowImage;
    _glowColor = color;
    _glowOn = on;
    ++_glowRenders;
    // The colour at each step out from the centre: the accent fading evenly
    // to clear at the rim.
    _glowImage = QImage(kGlowSteps, 1, QImage::Format_ARGB32_Premultiplied);
    auto *shade = reinterpret_cast<QRgb *>(_glowImage.scanLine(0));
    const qreal peak = on ? 0.45 : 0.3;
    for (int i = 0; i < kGlowSteps; ++i) {
        const qreal d = std::sqrt((i + 0.5) / kGlowSteps);
        shade[i] = qPremultiply(withOpacity(color, peak * (1 - d)).rgba());
    }
    return _glowImage;
}

const QImage &OrbLayer::_sphere(VpnStatus status, qreal radius, qreal scale)
{
    const int kind = sphereKind(status);
    if (!_sphereImage.isNull() && kind == _sphereKind && near(radius, _sphereRadius) && near(scale, _sphereScale))
        return _sphereImage;
    _sphereKind = kind;
    _sphereRadius = radius;
    _sphereScale = scale;
    ++_sphereRenders;
    const qreal R = radius;
    const qreal extent = kSphereExtent * R + 2;
    const int side = int(std::ceil(2 * extent * scale));
    _sphereImage = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    _sphereImage.fill(Qt::transparent);
    QPainter p(&_sphereImage);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(side / 2.0, side / 2.0);
    p.scale(scale, scale);

    // The sphere: a diagonal gradient over its bounding square.
    QColor top = orbIdleTop, bottom = orbIdleBottom;
    if (kind == 1) {
        top = orbOnTop;
        bottom = orbOnBottom;
    } else if (kind == 2) {
        top = orbErrTop;
        bottom = orbErrBottom;
    }
    QLinearGradient body(QPointF(-R, -R), QPointF(R, R));
    body.setColorAt(0, top);
    body.setColorAt(1, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawEllipse(QPointF(0, 0), R, R);

    // The highlight, up and to the left.
    const QPointF h(-0.28 * R, -0.34 * R);
    QRadialGradient shine(h, 0.7 * R);
    shine.setColorAt(0, withOpacity(white, 0.16));
    shine.setColorAt(1, withOpacity(white, 0));
    p.setBrush(shine);
    p.drawEllipse(h, 0.7 * R, 0.7 * R);

    // The rim.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withOpacity(white, kind == 1 ? 0.35 : 0.14), 1.2));
    p.drawEllipse(QPointF(0, 0), R, R);
    return _sphereImage;
}

void OrbLayer::paint(QPainter &painter, QPointF centre, const OrbFrame &frame, qreal dpr)
{
    if (frame.radius <= 0)
        return;
    // Device pixels per logical pixel, the painter's own scale included (a
    // pressed or focused control is drawn scaled).
    const qreal scale = dpr * std::sqrt(std::abs(painter.worldTransform().determinant()));
    const QImage &glow = _glow(frame.color, frame.status == VpnStatus::on);
    const QImage &sphere = _sphere(frame.status, frame.radius, scale);
    const qreal sphereHalf = sphere.width() / (2 * scale);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    OrbPainter{frame.phase, frame.status, frame.color, frame.burst, frame.radius}.paint(
        painter, centre, glow, sphere, sphereHalf, _ringsImage, _arcImage, scale);
    painter.restore();
}

// ----------------------------------------------------------------- ConnectOrb

ConnectOrb::ConnectOrb(VpnStatus status, Callback onTap, qreal size, QWidget *parent)
    : Pressable(parent)
    , _status(status)
    , _size(size)
    , _paintedColor(OrbLayer::accentOf(status))
    , _icon(iconFor(status))
{
    setPressedScale(0.95);
    setRadius(18);
    setCircle(true);
    setAutofocus(true);
    // The orb changes on every frame of its clock: a kept picture would only
    // add a copy.
    setKeepsPicture(false);
    // The tap first: assistive technology sees a button from the start.
    setOnTap(std::move(onTap));
    setLabel(labelFor(status));

    // The orb's one-shot changes tell of the connection's state: they play
    // also with reduced motion (only the continuous motion stands still).
    for (Tween *tween : {&_shake, &_burst, &_colorAnim, &_iconAnim})
        tween->setEssential(true);
    connect(&_shake, &Tween::valueChanged, this, [this] { refresh(); });
    connect(&_shake, &Tween::finished, this, [this] {
        _shake.jumpTo(0);
        refresh();
    });
    connect(&_burst, &Tween::valueChanged, this, [this] { refresh(); });
    connect(&_burst, &Tween::finished, this, [this] {
        _burst.jumpTo(0);
        refresh();
    });
    connect(&_colorAnim, &Tween::valueChanged, this, [this](qreal v) {
        _paintedColor = lerpColor(_colorFrom, _colorTo, v);
        refresh();
    });
    connect(&_iconAnim, &Tween::valueChanged, this, [this] { refresh(); });
    connect(&_iconAnim, &Tween::finished, this, [this] {
        _oldIcon.reset();
        refresh();
    });
    _iconAnim.jumpTo(1.0);
    connect(&ReducedMotion::instance(), &ReducedMotion::changed, this, &ConnectOrb::refreshMotion);

    _applySize();
}

ConnectOrb::~ConnectOrb()
{
    // Nothing may repaint a view that is going away.
    for (Tween *tween : {&_shake, &_burst, &_colorAnim, &_iconAnim})
        tween->disconnect(this);
    delete _clock;
}

QString ConnectOrb::labelFor(VpnStatus status)
{
    switch (status) {
    case VpnStatus::on:
        return QStringLiteral("Отключить VPN");
    case VpnStatus::connecting:
        return QStringLiteral("Подключаемся");
    case VpnStatus::off:
    case VpnStatus::error:
        break;
    }
    return QStringLiteral("Подключить VPN");
}

Icon ConnectOrb::iconFor(VpnStatus status)
{
    switch (status) {
    case VpnStatus::on:
        return Icon::Shield;
    case VpnStatus::error:
        return Icon::Refresh;
    case VpnStatus::off:
    case VpnStatus::connecting:
        break;
    }
    return Icon::Power;
}

void ConnectOrb::setStatus(VpnStatus status)
{
    if (status == _status) {
        _syncClock();
        return;
    }
    const VpnStatus old = _status;
    _status = status;
    _syncClock();

    if (status == VpnStatus::error) {
        _shake.run(0.0, 1.0);
    } else if (status == VpnStatus::on) {
        _burst.run(0.0, 1.0);
    }

    const QColor target = OrbLayer::accentOf(status);
    if (target != OrbLayer::accentOf(old))
        _startColor(_paintedColor, target);

    const Icon icon = iconFor(status);
    if (icon != _icon)
        _startIcon(_icon, icon);

    setLabel(labelFor(status));
    refresh();
}

void ConnectOrb::setOrbSize(qreal size)
{
    if (near(size, _size))
        return;
    _size = size;
    _applySize();
    refresh();
}

void ConnectOrb::_applySize()
{
    const int side = int(std::ceil(1.5 * _size));
    setFixedSize(side, side);
    updateReach();
}

QSize ConnectOrb::sizeHint() const
{
    const int side = int(std::ceil(1.5 * _size));
    return {side, side};
}

QMarginsF ConnectOrb::underReach() const
{
    // Painting is not clipped to the square: the flash ring and the glow
    // reach beyond it, and the shake moves everything sideways.
    const qreal R = _size / 2;
    const qreal out = std::max<qreal>(0, OrbLayer::reachOf(R) - 0.75 * _size);
    return {out + kShakeReach, out, out + kShakeReach, out};
}

void ConnectOrb::_startColor(const QColor &from, const QColor &to)
{
    _colorFrom = from;
    _colorTo = to;
    _colorAnim.run(0.0, 1.0);
}

void ConnectOrb::_startIcon(Icon from, Icon to)
{
    _oldIcon = from;
    _icon = to;
    _iconAnim.run(0.0, 1.0);
}

FrameClock *ConnectOrb::_ensureClock()
{
    if (!_clock)
        _clock = new FrameClock(kIdleFps, this);
    return _clock;
}

void ConnectOrb::_syncClock()
{
    FrameClock *clock = _ensureClock();
    clock->setFps(_status == VpnStatus::connecting ? kConnectingFps : kIdleFps);
    // A disabled clock keeps its value: glow, rings and arc stand where they are.
    clock->setEnabled(!Qv::calm(this));
}

void ConnectOrb::refreshMotion()
{
    _syncClock();
}

void ConnectOrb::showEvent(QShowEvent *event)
{
    Pressable::showEvent(event);
    _syncClock();
    _clock->addListener(this, [this] { refresh(); });
}

void ConnectOrb::hideEvent(QHideEvent *event)
{
    Pressable::hideEvent(event);
    // Nothing on screen to move: the clock stops with its last listener.
    if (_clock)
        _clock->removeListener(this);
}

qreal ConnectOrb::shakeOffset() const
{
    const qreal s = _shake.value();
    return std::sin(6 * std::numbers::pi * s) * kShakeReach * (1 - s);
}

bool ConnectOrb::shaking() const
{
    return _shake.running();
}

bool ConnectOrb::bursting() const
{
    return _burst.running();
}

bool ConnectOrb::colorChanging() const
{
    return _colorAnim.running();
}

bool ConnectOrb::iconChanging() const
{
    return _iconAnim.running();
}

OrbFrame ConnectOrb::frame() const
{
    const double seconds = _clock ? _clock->value() : 0.0;
    return OrbFrame{std::fmod(seconds / kCycleSeconds, 1.0), _status, _paintedColor, _burst.value(), _size / 2};
}

void ConnectOrb::paintContent(QPainter &painter, const QRectF &box)
{
    painter.save();
    painter.translate(shakeOffset(), 0);
    const QPointF c = box.center();
    _layer.paint(painter, c, frame(), devicePixelRatioF());

    // The icon: the new one fades in while growing from 0.6 to 1.0 of its
    // size, the old one fades out the same way back.
    const qreal side = 0.3 * _size;
    const auto drawIcon = [&](Icon icon, qreal t) {
        if (t <= 0)
            return;
        const qreal grow = 0.6 + 0.4 * t;
        painter.save();
        painter.setOpacity(painter.opacity() * std::clamp<qreal>(t, 0, 1));
        // Scaled by the painter, so the icon cache keeps one size.
        painter.translate(c);
        painter.scale(grow, grow);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        paintIcon(painter, icon, QRectF(-side / 2, -side / 2, side, side), white);
        painter.restore();
    };
    if (_oldIcon)
        drawIcon(*_oldIcon, 1 - _iconAnim.value());
    static const QEasingCurve enter = settleCurve();
    drawIcon(_icon, _oldIcon ? enter.valueForProgress(_iconAnim.value()) : 1.0);
    painter.restore();
}

} // namespace qv
