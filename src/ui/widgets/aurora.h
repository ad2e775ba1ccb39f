#pragma once

// The app's backdrop: the page colour with three large soft glows that drift
// slowly. Its liveliness (energy) and the colour of its first glow (tint)
// follow the VPN state; it ticks at 12 frames per second and stands still
// when the app rests, under reduced motion and on a television.

#include "base/frame_clock.h"
#include "ui/theme.h"

#include "ui/widgets/tween.h"
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace qv {

// Colours of the backdrop besides the palette's.
inline constexpr QColor auroraOnTint = argb(0xFF2EB8A0); // first glow while the VPN is on
inline constexpr QColor auroraViolet = argb(0xFF9A63FF); // second glow
inline constexpr QColor auroraPink = argb(0xFFFF7AC6);   // third glow

// The picture of the backdrop. The glows are drawn into a small picture, one
// sample every kDownscale device pixels, and spread over the full size by
// linear interpolation (they have no detail the samples would lose). Only
// the samples are kept: a paint spreads them straight into the part of the
// window being repainted (about the cost of copying that part), so no
// window-sized picture stays in memory.
//
// The glows drift slowly: between two ticks most of the picture changes by
// less than one colour level. A new moment is therefore taken only when its
// samples differ from the shown ones by more than kUnseenLevels somewhere;
// until then the window is not repainted, and the shown picture never strays
// further than that from the exact one.
class AuroraLayer {
public:
    // Device pixels between two samples of the small picture.
    static constexpr int kDownscale = 8;
    // The largest change of a colour channel (of 255) that is not shown.
    static constexpr int kUnseenLevels = 1;

    // Moves the picture to a moment (`seconds` of clock time, `energy`,
    // `tint`) for an area of `area` logical pixels at device pixel ratio
    // `dpr`. Returns whether the picture changed: false when the moment looks
    // the same as the shown one (unless `evenUnseen`) or is the shown one.
    bool advance(QSizeF area, qreal dpr, double seconds, qreal energy, const QColor &tint, bool evenUnseen = false);

    // Paints the shown picture into `target` (logical pixels) of a surface
    // with device pixel ratio `dpr`. When no picture of that size is shown
    // yet, the given moment is taken first.
    void paint(QPainter &painter, const QRectF &target, qreal dpr, double seconds, qreal energy, const QColor &tint);

    // How many times the picture was drawn anew (repaints that reused it and
    // moments that looked the same do not count).
    int renders() const { return _renders; }
    // Drops the pictures (the view is off screen); the next paint draws anew.
    void release();

    // The backdrop itself, drawn at full resolution into `area`: the page
    // colour, then the three glows.
    static void paintScene(QPainter &painter, const QRectF &area, double seconds, qreal energy, const QColor &tint);

    // The same scene sampled point by point into `samples`: sample (i, j)
    // shows the logical point (i × step, j × step) of an area of `area`.
    static void sampleScene(QImage &samples, const QSizeF &area, qreal step, double seconds, qreal energy,
                            const QColor &tint);

    // Spreads `samples` (one every kDownscale pixels, from the top-left
    // corner of the full picture on) by bilinear interpolation over `part`
    // of the full picture, written to `out` (4 bytes a pixel, `stride` bytes
    // a row), whose first pixel is the part's top-left. `samples` is RGB32
    // and reaches one sample past the part each way.
    static void spread(const QImage &samples, const QRect &part, uchar *out, qsizetype stride);

private:
    // Spreads the shown samples over `part` of the full picture (device
    // pixels) into `target`, the full picture's top-left at `origin`.
    void _spreadInto(QImage &target, const QRect &part, QPoint origin) const;

    QImage _samples; // of the shown picture
    QImage _next;    // of the moment being considered
    double _seconds = -1;
    qreal _energy = -1;
    QColor _tint;
    QSizeF _area;
    qreal _dpr = 0;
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
    // Takes the current moment; repaints when the picture changed.
    void _advance(bool evenUnseen = false);
    QColor _resolvedTint() const { return _tint.value_or(brand); }

    qreal _energy;
    std::optional<QColor> _tint;
    qreal _paintedEnergy;
    QColor _paintedTint;
    bool _television = false;
    QPointer<QWidget> _child;
    QPointer<FrameClock> _clock;
    Tween _energyAnim{std::chrono::milliseconds(900), settleCurve()};
    Tween _tintAnim{std::chrono::milliseconds(900), settleCurve()}; // _tintFrom → _tintTo
    QColor _tintFrom;
    QColor _tintTo;
    AuroraLayer _layer;
};

} // namespace qv
