#pragma once

// The app's backdrop: the page colour with three large soft glows that drift
// slowly. Its liveliness (energy) and the colour of its first glow (tint)
// follow the VPN state; it ticks at 12 frames per second and stands still
// when the app rests, under reduced motion and on a television.

#include "app/theme.h"
#include "ui/widgets/frame_clock.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

namespace qv {

// Colours of the backdrop besides the palette's.
inline constexpr QColor auroraOnTint = argb(0xFF2EB8A0); // first glow while the VPN is on
inline constexpr QColor auroraViolet = argb(0xFF9A63FF); // second glow
inline constexpr QColor auroraPink = argb(0xFFFF7AC6);   // third glow

// The picture of one moment of the backdrop. Drawn at a fraction of the
// device resolution and scaled up smoothly: the glows have no detail that the
// small picture would lose. The small picture is kept until the moment, the
// energy, the tint or the size change, so repainting a part of the window
// under other views costs one scaled copy of that part.
class AuroraLayer {
public:
    // Linear reduction of the small picture against device pixels.
    static constexpr int kDownscale = 8;

    // Paints the backdrop into `target` (logical pixels) of a surface with
    // device pixel ratio `dpr`, at `seconds` of clock time.
    void paint(QPainter &painter, const QRectF &target, qreal dpr, double seconds, qreal energy, const QColor &tint);

    // How many times the small picture was drawn (repaints that reused it do
    // not count).
    int renders() const { return _renders; }

    // The backdrop itself, drawn at full resolution into `area`: the page
    // colour, then the three glows.
    static void paintScene(QPainter &painter, const QRectF &area, double seconds, qreal energy, const QColor &tint);

private:
    QImage _image;
    double _seconds = -1;
    qreal _energy = -1;
    QColor _tint;
    QSizeF _area;
    int _renders = 0;
};

class AuroraBackground : public QWidget {
    Q_OBJECT
public:
    // `tint` none means `brand`. The first values are shown at once; later
    // changes move there over 900 ms with the settle curve. `child` fills the
    // view and is drawn on top of the backdrop.
    explicit AuroraBackground(qreal energy = 0, std::optional<QColor> tint = std::nullopt, QWidget *child = nullptr,
                              QWidget *parent = nullptr);
    ~AuroraBackground() override;

    qreal energy() const { return _energy; }
    void setEnergy(qreal energy);
    std::optional<QColor> tint() const { return _tint; }
    void setTint(std::optional<QColor> tint);
    QWidget *child() const { return _child; }
    void setChild(QWidget *child);

    // The screen that places the backdrop passes AppState's isTelevision.
    bool television() const { return _television; }
    void setTelevision(bool television);
    // Reads the reduced-motion setting again (shown views read it themselves
    // when they are shown).
    void refreshMotion();

    // What the backdrop shows at this moment (mid-way through a change).
    qreal paintedEnergy() const { return _paintedEnergy; }
    QColor paintedTint() const { return _paintedTint; }
    bool changing() const;

    // The 12-fps clock; made when the view is first shown.
    FrameClock *clock() const { return _clock; }
    const AuroraLayer &layer() const { return _layer; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _syncClock();
    void _animate(QVariantAnimation &anim, const QVariant &from, const QVariant &to);
    QColor _resolvedTint() const { return _tint.value_or(brand); }

    qreal _energy;
    std::optional<QColor> _tint;
    qreal _paintedEnergy;
    QColor _paintedTint;
    bool _television = false;
    QPointer<QWidget> _child;
    QPointer<FrameClock> _clock;
    QVariantAnimation _energyAnim;
    QVariantAnimation _tintAnim;
    AuroraLayer _layer;
};

} // namespace qv
