#pragma once

// The one-shot animation of the app's views: a number moving to a target
// over a duration, eased by a curve, one step per displayed frame.

#include "ui/theme.h"
#include <QEasingCurve>
#include <QObject>
#include <chrono>
#include <optional>

namespace qv {

// A number that moves to a target over a duration, stepped by the frame
// scheduler (in step with the window's painting). It applies the app's
// motion rules itself: with reduced motion it jumps to the target at once
// (also when reduced motion is switched on while it runs), and its duration
// is multiplied by the environment's motionScale. So a view only says where
// a value should go; it never checks Qv::calm for a one-shot animation.
//
// Continuous animations (a turning spinner, the aurora) stay on FrameClock.
class Tween : public QObject {
    Q_OBJECT
public:
    explicit Tween(std::chrono::milliseconds duration, const QEasingCurve &curve = QEasingCurve::Linear,
                   QObject *parent = nullptr);
    ~Tween() override;

    void setDuration(std::chrono::milliseconds duration) { _duration = duration; }
    std::chrono::milliseconds duration() const { return _duration; }
    void setCurve(const QEasingCurve &curve) { _curve = curve; }
    const QEasingCurve &curve() const { return _curve; }

    // An animation that tells of a change of state (a failed connect's
    // shake) rather than decorating it plays also with reduced motion.
    void setEssential(bool essential) { _essential = essential; }
    bool essential() const { return _essential; }

    qreal value() const { return _value; }
    // Where the value is heading (its value when still).
    qreal target() const { return _to; }
    bool running() const { return _frame.has_value() || _held.has_value(); }

    // Moves from the current value to `to`. Heading where it already heads
    // changes nothing; without `animate`, with reduced motion or a zero
    // duration it jumps there.
    void animateTo(qreal to, bool animate = true);
    // Starts over from `from` (shown at once) to `to`.
    void run(qreal from, qreal to);
    // Sets the value at once and ends any run (emits finished when one ran).
    void jumpTo(qreal value);
    // Holds a run at `progress` (0..1 of its time) until resume(): for
    // pictures of a moment half-way (tests, the gallery).
    void hold(qreal progress);
    void resume();

signals:
    // Every new value, jumps included.
    void valueChanged(qreal value);
    // The value arrived where animateTo() or run() sent it (at once when it
    // jumped), or a jump ended a run.
    void finished();

private:
    void _start(qreal from, qreal to);
    void _request();
    void _step();
    void _set(qreal value);
    void _finish();
    qreal _at(qreal progress) const;
    qint64 _nowMs() const;

    std::chrono::milliseconds _duration;
    QEasingCurve _curve;
    qreal _value = 0;
    qreal _from = 0;
    qreal _to = 0;
    qint64 _startMs = 0;
    qint64 _runMs = 0; // the scaled duration of the run
    std::optional<int> _frame;
    std::optional<qreal> _held;
    QMetaObject::Connection _motion;
    bool _essential = false;
};

} // namespace qv
