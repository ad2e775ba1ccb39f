#pragma once

// The sign-in screen's welcome emblem: the logo, gently pulsing, with four
// emoji satellites on an ellipse around it, one orbit every 28 seconds. A
// 260 × 220 view whose glow and satellites reach past its edges; it stands
// still under reduced motion. Implemented in
// start.cpp beside the other start views.

#include "ui/widgets/decor.h"
#include "ui/widgets/kept_picture.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>

namespace qv {

class Decor;
class EmojiLoad;
class FrameClock;

class _OrbitHero : public QWidget {
    Q_OBJECT
public:
    explicit _OrbitHero(QWidget *parent = nullptr);
    ~_OrbitHero() override;

    static constexpr int kWidth = 260;
    static constexpr int kHeight = 220;

    FrameClock *clock() const { return _clock; }
    // Orbit phase 0..1 (0 while the clock is disabled).
    qreal phase() const;
    qreal logoScale() const;

    struct Satellite {
        QPointF centre; // in the view's coordinates
        qreal scale = 1;
        qreal opacity = 1;
    };
    Satellite satellite(int index) const;
    // Loop progress 0..1 of the satellites' emoji (0.6 under reduced motion).
    qreal emojiProgress(int index) const;

    QSize sizeHint() const override { return {kWidth, kHeight}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _paint(QPainter &p);
    void _refresh();
    // Follows the reduced-motion setting: moving, or standing at rest.
    void _startMotion();
    // Repaints only where the logo and the satellites move.
    void _refreshMoving();

    FrameClock *_clock;
    QPointer<Decor> _decor;
    std::array<std::shared_ptr<EmojiLoad>, 4> _emoji;
    double _emojiStart = 0;
    bool _moving = false;
    QMarginsF _movingReach; // past the view's edges, of the satellites
    QPixmap _logo;
    StillFrame _picture; // still: the glow; frame: this moment's logo and satellites
};

} // namespace qv
