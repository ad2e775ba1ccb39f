#pragma once

// The sign-in screen's welcome emblem: the logo, gently pulsing, with four
// emoji satellites on an ellipse around it, one orbit every 28 seconds. A
// 260 × 220 view whose glow and satellites reach past its edges; it stands
// still under reduced motion. Implemented in
// start.cpp beside the other start views.

#include "ui/widgets/decor.h"
#include "ui/widgets/emoji.h"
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

class OrbitHero : public QWidget {
    Q_OBJECT
public:
    explicit OrbitHero(QWidget *parent = nullptr);
    ~OrbitHero() override;

    static constexpr int kWidth = 260;
    static constexpr int kHeight = 220;

    FrameClock *clock() const { return _clock; }
    // Orbit phase 0..1 (0 while the clock is disabled).
    qreal phase() const;
    qreal logoScale() const;
    // The pulse passes through this many sizes of the logo, a hundredth of
    // its size apart; each is drawn once and copied to the frame as it is.
    static constexpr int kLogoSteps = 9;
    // The step of the pulse at this moment (the middle one is the logo's own size).
    int logoStep() const;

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
    const QImage &_logoAt(int step, QPointF centre, qreal dpr);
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
    QMarginsF _movingReach;                      // past the view's edges, of the satellites
    QPixmap _logo;                               // the logo at its own size
    std::array<QImage, kLogoSteps> _logoSteps;   // device pixels of the frame
    std::array<QPoint, kLogoSteps> _logoCorners; // where each goes in the frame
    QPointF _logoCentre;                         // where the steps were drawn for, in frame pixels
    std::array<EmojiHold, 4> _emojiHolds;
    StillFrame _picture; // still: the glow; frame: this moment's logo and satellites
};

} // namespace qv
