#pragma once

// The large round switch of the home tab: a glossy sphere with a white icon,
// a breathing glow, rings that drift outward, a comet arc that circles it
// while connecting, a flash ring when the tunnel comes up and a short shake
// when a connect fails. Everything is painted from one frame clock (20 fps,
// 60 while connecting) and two one-shot animations.

#include "base/frame_clock.h"
#include "state/vpn_status.h"
#include "ui/theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/pressable.h"

#include "ui/widgets/tween.h"
#include <QColor>
#include <QImage>
#include <QPointer>
#include <optional>
#include <vector>

namespace qv {

// Colours of the orb besides the palette's.
inline constexpr QColor orbOnTop = argb(0xFF34D399);      // sphere while on, top-left
inline constexpr QColor orbOnBottom = argb(0xFF2EB8FF);   // sphere while on, bottom-right
inline constexpr QColor orbErrTop = argb(0xFFFF7A90);     // sphere after a failure, top-left
inline constexpr QColor orbErrBottom = argb(0xFFE0446A);  // sphere after a failure, bottom-right
inline constexpr QColor orbIdleTop = argb(0xFF26306A);    // sphere while off or connecting, top-left
inline constexpr QColor orbIdleBottom = argb(0xFF141A3D); // sphere while off or connecting, bottom-right
inline constexpr QColor orbArcHead = focusRing;           // head of the connecting arc

// One frame of the orb's picture, minus the icon.
struct OrbFrame {
    double phase = 0; // position in the 6-second cycle, [0, 1)
    VpnStatus status = VpnStatus::off;
    QColor color = brand; // the accent colour at this moment
    qreal burst = 0;      // the flash ring's progress, 0..1
    qreal radius = 105;   // the sphere's radius in logical pixels
};

// The comet arc by hand over `image` (ARGB32_Premultiplied, its pixels):
// 0.7π of the circle of `radius` from `start` (radians clockwise from three
// o'clock), `width` wide with round ends, transparent at its tail and
// brightening through `accent` to the head colour at its leading end, as a
// conical gradient turned with it would colour it. Only pixels inside
// `within` are touched when it is given.
void drawOrbArc(QImage &image, QPointF centre, qreal radius, qreal width, qreal start, const QColor &accent,
                const QRect &within = QRect());

// Paints frames of the orb. The parts that do not move are kept: the sphere
// with its highlight, rim and (when asked) icon as an image per radius,
// colour, icon and device scale, the glow as its radial profile per colour.
// A frame is composed by hand in device pixels (the breathing glow, the
// rings, the kept sphere, the arc) straight onto the surface where it is an
// image drawn on plainly, over the part being repainted only; elsewhere in
// one reused picture that reaches the surface in one blit. No smooth
// scaling, no gradient and no work on Qt's helper threads per frame.
class OrbLayer {
public:
    // Paints `frame` centred at `centre`. `dpr` is the device pixel ratio of
    // the surface; the painter's own scale is taken into account. With an
    // `icon`, it is drawn white in the middle (0.3 of the diameter) and kept
    // with the sphere.
    void paint(QPainter &painter, QPointF centre, const OrbFrame &frame, qreal dpr,
               std::optional<Icon> icon = std::nullopt);

    // How many times each kept image was drawn anew.
    int glowRenders() const { return _glowRenders; }
    int sphereRenders() const { return _sphereRenders; }

    // The accent colour of a status.
    static QColor accentOf(VpnStatus status);
    // How far painting reaches beyond the centre, in multiples of the radius
    // plus pixels (the flash ring at its largest).
    static qreal reachOf(qreal radius);

private:
    const QImage &_glow(const QColor &color, bool on);
    const QImage &_sphere(VpnStatus status, qreal radius, qreal scale, std::optional<Icon> icon, QPointF iconAt);

    QImage _frameImage; // the composed frame where it is not drawn straight on, reused
    QImage _glowImage;  // the glow's profile (one row)
    QColor _glowColor;
    bool _glowOn = false;
    int _glowRenders = 0;

    QImage _sphereImage;
    int _sphereKind = -1;
    qreal _sphereRadius = -1;
    qreal _sphereScale = -1;
    int _sphereIcon = -1;         // the icon kept with the sphere, -1 for none
    QPointF _sphereIconAt;        // where the icon's centre lies in the image
    std::vector<int> _sphereRows; // per row: first, last, opaque from, opaque to
    int _sphereRenders = 0;
};

class ConnectOrb : public Pressable {
    Q_OBJECT
public:
    // `size` is the sphere's diameter; the view takes a square of 1.5 × size
    // around it. The tap is what the home tab passes (AppState::toggle).
    ConnectOrb(VpnStatus status, Callback onTap, qreal size = 210, QWidget *parent = nullptr);
    ~ConnectOrb() override;

    VpnStatus status() const { return _status; }
    void setStatus(VpnStatus status);
    qreal orbSize() const { return _size; }
    void setOrbSize(qreal size);

    // Reads the reduced-motion setting again (a shown orb also reads it on
    // every status change).
    void refreshMotion();

    // "Отключить VPN", "Подключаемся" or "Подключить VPN".
    static QString labelFor(VpnStatus status);
    // Shield when on, refresh arrow after a failure, power symbol otherwise.
    static Icon iconFor(VpnStatus status);

    // What is shown at this moment.
    QColor accentColor() const { return OrbLayer::accentOf(_status); }
    QColor paintedColor() const { return _paintedColor; }
    qreal shakeValue() const { return _shake.value(); }
    qreal burstValue() const { return _burst.value(); }
    // Horizontal offset of the whole picture: three swings that die away.
    qreal shakeOffset() const;
    bool shaking() const;
    bool bursting() const;
    bool colorChanging() const;
    bool iconChanging() const;
    // The frame the painter gets at this moment.
    OrbFrame frame() const;

    // Made when the orb is first shown or changed; lives as long as the view.
    FrameClock *clock() const { return _clock; }
    const OrbLayer &layer() const { return _layer; }

    QSize sizeHint() const override;

protected:
    void paintContent(QPainter &painter, const QRectF &box) override;
    QMarginsF underReach() const override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    FrameClock *_ensureClock();
    void _syncClock();
    void _startColor(const QColor &from, const QColor &to);
    void _startIcon(Icon from, Icon to);
    void _applySize();

    VpnStatus _status;
    qreal _size;
    QPointer<FrameClock> _clock;

    Tween _shake{orbLook.shake};
    Tween _burst{orbLook.burst};

    Tween _colorAnim{orbLook.colorChange, settleCurve()}; // _colorFrom → _colorTo
    QColor _colorFrom;
    QColor _colorTo;
    QColor _paintedColor;

    Tween _iconAnim{orbLook.iconChange}; // entrance of _icon, 0..1 (linear)
    Icon _icon;
    std::optional<Icon> _oldIcon;

    OrbLayer _layer;
};

} // namespace qv
