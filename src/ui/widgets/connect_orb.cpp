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
#include <vector>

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

// Per row of a kept picture: the first and last pixel that is not clear and
// the first and last of the opaque run between them (empty when none).
std::vector<int> rowRunsOf(const QImage &image)
{
    std::vector<int> runs;
    runs.reserve(size_t(image.height()) * 4);
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        int first = 0, last = image.width() - 1;
        while (first <= last && qAlpha(row[first]) == 0)
            ++first;
        while (last >= first && qAlpha(row[last]) == 0)
            --last;
        // The longest opaque run.
        int bestFrom = 0, bestTo = -1;
        for (int x = first; x <= last;) {
            if (qAlpha(row[x]) != 255) {
                ++x;
                continue;
            }
            int end = x;
            while (end + 1 <= last && qAlpha(row[end + 1]) == 255)
                ++end;
            if (end - x > bestTo - bestFrom) {
                bestFrom = x;
                bestTo = end;
            }
            x = end + 1;
        }
        runs.insert(runs.end(), {first, last, bestFrom, bestTo});
    }
    return runs;
}

// `source` over `target` at `at`, row by row: the opaque run of each row
// copied, the rest blended. Only target pixels inside `within` are touched.
void blendRows(QImage &target, QPoint at, const QImage &source, const std::vector<int> &runs, const QRect &within)
{
    const QRect box = within.intersected(target.rect());
    if (runs.size() != size_t(source.height()) * 4) {
        const QRect part = QRect(at, source.size()).intersected(box);
        blendOver(target, part.topLeft(), source, part.translated(-at));
        return;
    }
    // Source columns inside the box.
    const int minX = box.left() - at.x(), maxX = box.right() - at.x();
    const int fromY = std::max(0, box.top() - at.y()), toY = std::min(source.height() - 1, box.bottom() - at.y());
    for (int y = fromY; y <= toY; ++y) {
        const int *r = runs.data() + size_t(y) * 4;
        if (r[0] > r[1])
            continue;
        const int solidFrom = r[2] <= r[3] ? r[2] : r[1] + 1;
        const int solidTo = r[2] <= r[3] ? r[3] : r[1];
        // Columns `from`..`to` of this row, inside the box.
        const auto blend = [&](int from, int to) {
            from = std::max(from, minX);
            to = std::min(to, maxX);
            if (from <= to)
                blendOver(target, at + QPoint(from, y), source, QRect(from, y, to - from + 1, 1));
        };
        blend(r[0], solidFrom - 1);
        const int copyFrom = std::max(solidFrom, minX), copyTo = std::min(solidTo, maxX);
        if (copyFrom <= copyTo) {
            const auto *s = reinterpret_cast<const QRgb *>(source.constScanLine(y));
            auto *d = reinterpret_cast<QRgb *>(target.scanLine(at.y() + y)) + at.x();
            std::copy(s + copyFrom, s + copyTo + 1, d + copyFrom);
        }
        blend(solidTo + 1, r[1]);
    }
}

// One frame of the orb composed by hand in device pixels, each step over
// the previous ones and over what the target held: glow, rings, flash ring,
// sphere (with highlight, rim and maybe the icon, from the kept image) and,
// while connecting, the comet arc.
struct OrbPainter {
    double phase;
    VpnStatus status;
    QColor color;
    qreal burst;
    qreal radius;

    qreal glowRadius() const
    {
        const double theta = 2 * std::numbers::pi * phase;
        return (status == VpnStatus::on ? 1.55 : 1.35) * radius * (1 + 0.04 * std::sin(2 * theta));
    }

    // The square of device pixels the frame covers around the centre `dev`
    // (`scale` device pixels per logical pixel). Its corner lies on a whole
    // pixel and the centre keeps its fraction, so every part stays
    // concentric with the sphere.
    QRect square(QPointF dev, qreal scale) const
    {
        const qreal R = radius;
        qreal reach = std::max({glowRadius(), 1.44 * R + 1, kSphereExtent * R + 2});
        if (burst > 0 && burst < 1)
            reach = std::max(reach, 1.9 * R + 3 * (1 - burst) + 1);
        if (status == VpnStatus::connecting)
            reach = std::max(reach, R + 10 + 3);
        const int side = int(std::ceil(2 * (reach + 2) * scale));
        return {int(std::floor(dev.x())) - side / 2, int(std::floor(dev.y())) - side / 2, side, side};
    }

    // Composes the frame centred at `mid` (pixels of `target`) over what
    // `target` holds, touching only its pixels inside `within`.
    void compose(QImage &target, QPointF mid, qreal scale, const QImage &glow, const QImage &sphere,
                 const std::vector<int> &sphereRows, const QRect &within) const
    {
        const qreal R = radius;
        const bool connecting = status == VpnStatus::connecting;
        const double a = phase;
        const double theta = 2 * std::numbers::pi * a;
        // Glow, breathing twice per cycle (the sphere covers its middle), the
        // rings drifting outward, evenly staggered, and the flash ring when
        // the tunnel comes up.
        fillRadialOver(target, mid, glowRadius() * scale, glow, std::max<qreal>(0, R * scale - 3), within);
        const int n = connecting ? 3 : 2;
        const double k = connecting ? 3.0 : 1.2;
        const qreal peak = connecting ? 0.55 : 0.28;
        for (int i = 0; i < n; ++i) {
            const double m = std::fmod(a * k + double(i) / n, 1.0);
            const qreal r = (1.02 + 0.42 * m) * R;
            strokeCircleOver(target, mid, r * scale, 1.4 * scale, withOpacity(color, (1 - m) * peak), within);
        }
        if (burst > 0 && burst < 1) {
            const qreal r = (1 + 0.9 * burst) * R;
            strokeCircleOver(target, mid, r * scale, 6 * (1 - burst) * scale, withOpacity(color, 0.9 * (1 - burst)),
                             within);
        }

        // Sphere, highlight, rim (and icon): the kept image at the whole
        // pixel nearest to its place.
        const QPoint sphereAt(int(std::floor(mid.x() - sphere.width() / 2.0 + 0.5)),
                              int(std::floor(mid.y() - sphere.height() / 2.0 + 0.5)));
        blendRows(target, sphereAt, sphere, sphereRows, within);

        // The comet arc: one turn every 2 s, clockwise, transparent at its
        // tail and brightening to the head colour at its leading end, by hand
        // over the rest (each of its pixels is touched once, so this is the
        // arc as a layer of its own laid over them). Its colours follow a
        // conical gradient over the arc's own span so the head colour shows.
        if (connecting) {
            const qreal arcRadius = R + 10;
            const double start = 3 * theta;   // clockwise from 3 o'clock
            constexpr double spanTurn = 0.35; // 0.7π of the full turn
            const double span = spanTurn * 2 * std::numbers::pi;
            const QRect box = arcBounds(mid, arcRadius * scale, 4 * scale, start, span).intersected(within);
            if (!box.isEmpty())
                drawOrbArc(target, mid, arcRadius * scale, 4 * scale, start, color, box);
        }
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

// ------------------------------------------------------------------ the arc

void drawOrbArc(QImage &image, QPointF centre, qreal radius, qreal width, qreal start, const QColor &accent,
                const QRect &within)
{
    constexpr double spanTurn = 0.35; // 0.7π of the full turn
    // The gradient's position q lies 1 − q of the turn clockwise from the
    // tail: transparent behind it (its round end stays clear), the head
    // colour, the accent, and clear again at the tail. Its colours are kept
    // in steps of q, fine enough to stay within a colour level of the exact
    // mix, for the last accent asked for.
    constexpr int steps = 4096;
    static std::vector<QRgb> colours;
    static QRgb coloursFor = 0;
    const QRgb mixAccent = qPremultiply(accent.rgba());
    if (colours.empty() || coloursFor != mixAccent) {
        const QRgb clear = 0;
        const QRgb head = qPremultiply(orbArcHead.rgba());
        const auto mix = [](QRgb x, QRgb y, double t) {
            const auto ch = [t](int u, int v) { return int(std::lround(u + (v - u) * t)); };
            return qRgba(ch(qRed(x), qRed(y)), ch(qGreen(x), qGreen(y)), ch(qBlue(x), qBlue(y)),
                         ch(qAlpha(x), qAlpha(y)));
        };
        const auto colourAt = [&](double q) {
            if (q <= 0.5)
                return clear;
            if (q < 1 - spanTurn - 0.05)
                return mix(clear, head, (q - 0.5) / (0.5 - spanTurn - 0.05));
            if (q <= 1 - spanTurn)
                return head;
            if (q < 1 - spanTurn / 2)
                return mix(head, mixAccent, (q - (1 - spanTurn)) / (spanTurn / 2));
            return mix(mixAccent, clear, (q - (1 - spanTurn / 2)) / (spanTurn / 2));
        };
        colours.resize(steps + 1);
        for (int i = 0; i <= steps; ++i)
            colours[size_t(i)] = colourAt(double(i) / steps);
        coloursFor = mixAccent;
    }
    strokeArcOver(image, centre, radius, width, start, spanTurn * 2 * std::numbers::pi,
                  ConicalColours{colours.data(), steps, start}, within);
}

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

const QImage &OrbLayer::_sphere(VpnStatus status, qreal radius, qreal scale, std::optional<Icon> icon, QPointF iconAt)
{
    const int kind = sphereKind(status);
    const int iconKey = icon ? int(*icon) : -1;
    const bool iconSame = !icon || (near(iconAt.x(), _sphereIconAt.x()) && near(iconAt.y(), _sphereIconAt.y()));
    if (!_sphereImage.isNull() && kind == _sphereKind && near(radius, _sphereRadius) && near(scale, _sphereScale) &&
        iconKey == _sphereIcon && iconSame)
        return _sphereImage;
    _sphereKind = kind;
    _sphereRadius = radius;
    _sphereScale = scale;
    _sphereIcon = iconKey;
    _sphereIconAt = iconAt;
    ++_sphereRenders;
    _sphereRows.clear();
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

    // The icon, white, 0.3 of the diameter, its centre at `iconAt` (image
    // pixels): a picture of its size at this scale, placed as a blit of it
    // on the surface would be.
    if (icon) {
        p.resetTransform();
        const qreal edge = 0.6 * R;
        const QPixmap pm = iconPixmap(*icon, edge, white, scale);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(QRectF(iconAt.x() - edge * scale / 2, iconAt.y() - edge * scale / 2, edge * scale, edge * scale),
                     pm, QRectF(pm.rect()));
    }
    p.end();
    _sphereRows = rowRunsOf(_sphereImage);
    return _sphereImage;
}

void OrbLayer::paint(QPainter &painter, QPointF centre, const OrbFrame &frame, qreal dpr, std::optional<Icon> icon)
{
    if (frame.radius <= 0)
        return;
    clearUpperVectorState();
    // Device pixels per logical pixel, the painter's own scale included (a
    // pressed or focused control is drawn scaled).
    const QTransform world = painter.worldTransform();
    const qreal scale = dpr * std::sqrt(std::abs(world.determinant()));
    if (scale <= 0)
        return;
    // Where the centre lies in device pixels. (Some platforms' painters
    // leave the pixel ratio out of their device transform: the picture then
    // goes through the painter's own transform.)
    const QTransform dt = painter.deviceTransform();
    const qreal dtScale = std::sqrt(std::abs(dt.determinant()));
    const bool plain = dt.type() <= QTransform::TxScale && std::abs(dtScale - scale) < 1e-6 * scale;
    const qreal toDevice = dtScale > 0 ? scale / dtScale : 1.0;
    const QPointF dev = dt.map(centre) * (plain ? 1.0 : toDevice);

    const QImage &glow = _glow(frame.color, frame.status == VpnStatus::on);
    // The sphere image goes to the whole pixel nearest its place; the icon
    // keeps its own place inside it.
    const qreal sphereSide = std::ceil(2 * (kSphereExtent * frame.radius + 2) * scale);
    const QPointF sphereAt(std::floor(dev.x() - sphereSide / 2 + 0.5), std::floor(dev.y() - sphereSide / 2 + 0.5));
    const QImage &sphere = _sphere(frame.status, frame.radius, scale, icon, icon ? dev - sphereAt : QPointF());
    const OrbPainter orb{frame.phase, frame.status, frame.color, frame.burst, frame.radius};
    const QRect square = orb.square(dev, scale);

    // Straight onto the surface when it is an image drawn on in device
    // pixels, plainly: only the part being repainted is composed.
    if (plain && painter.compositionMode() == QPainter::CompositionMode_SourceOver) {
        const auto surface = surfacePart(painter, square);
        const QImage::Format format = surface ? surface->image->format() : QImage::Format_Invalid;
        if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied) {
            for (const QRect &part : surface->region)
                orb.compose(*surface->image, dev, scale, glow, sphere, _sphereRows, part);
            return;
        }
    }

    // Elsewhere (a pixmap, a turned or faded painter): composed on a clear
    // picture of its own, drawn in one blit.
    if (_frameImage.width() < square.width() || _frameImage.height() < square.height())
        _frameImage = QImage(square.size(), QImage::Format_ARGB32_Premultiplied);
    const QRect used(QPoint(0, 0), square.size());
    for (int y = 0; y < used.height(); ++y)
        std::fill_n(reinterpret_cast<QRgb *>(_frameImage.scanLine(y)), used.width(), QRgb(0));
    orb.compose(_frameImage, dev - QPointF(square.topLeft()), scale, glow, sphere, _sphereRows, used);

    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (plain) {
        // One blit at whole device pixels, without any transform.
        painter.resetTransform();
        painter.setWorldTransform(painter.deviceTransform().inverted());
        painter.drawImage(QPointF(square.topLeft()), _frameImage, QRectF(used));
    } else {
        const QPointF at = dt.inverted().map(QPointF(square.topLeft()) / toDevice);
        painter.drawImage(QRectF(at, QSizeF(square.width() / scale, square.height() / scale)), _frameImage,
                          QRectF(used));
    }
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
        updateReach(); // the flash ring no longer reaches out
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
        updateReach(); // the flash ring reaches further out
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
    // Painting is not clipped to the square: the glow, the rings and the arc
    // reach beyond it, the flash ring further while it plays, all grown with
    // the focus, and the shake moves everything sideways. The area repainted
    // on every frame is only what is drawn.
    const qreal R = _size / 2;
    const qreal reach = _burst.running() || _burst.value() > 0 ? OrbLayer::reachOf(R)
                                                               : std::max({1.55 * 1.04 * R, 1.44 * R + 1, R + 12}) + 2;
    const qreal out = std::max<qreal>(0, reach * pressableLook.focusScale - 0.75 * _size);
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
    // An icon that stands still is kept with the sphere; one that changes,
    // or an orb that shakes, draws it on its own.
    const bool iconStill = !_oldIcon && !shaking();
    _layer.paint(painter, c, frame(), devicePixelRatioF(), iconStill ? std::optional<Icon>(_icon) : std::nullopt);
    if (iconStill) {
        painter.restore();
        return;
    }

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
