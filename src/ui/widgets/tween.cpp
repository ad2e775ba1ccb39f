/*
 * Moves a number between two values by asking FrameScheduler for one frame at a time. _start()
 * fixes the ends and the start time; each frame then runs _step(), which turns the elapsed time
 * into an eased value and asks for the next frame, until _finish(). A pending frame or a held
 * progress is what counts as running, so hold() and jumpTo() cancel the frame themselves.
 */
#include "ui/widgets/tween.h"

#include "base/environment.h"
#include "base/frame_clock.h"
#include "ui/reduced_motion.h"
#include "ui/theme.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>

namespace qv {

namespace {

QElapsedTimer &epoch()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}

} // namespace

Tween::Tween(std::chrono::milliseconds duration, const QEasingCurve &curve, QObject *parent)
    : QObject(parent)
    , _duration(duration)
    , _curve(curve)
{
}

Tween::~Tween()
{
    if (_frame)
        FrameScheduler::instance().cancel(*_frame);
}

qint64 Tween::_nowMs() const
{
    return epoch().elapsed();
}

void Tween::animateTo(qreal to, bool animate)
{
    if (running() && to == _to)
        return;
    if (!running() && to == _value) {
        _to = to;
        return;
    }
    if (!animate) {
        const bool ran = running();
        jumpTo(to);
        // jumpTo() emits finished only if it ended a run; this covers the other case, so it comes
        // once either way.
        if (!ran)
            emit finished();
        return;
    }
    _start(_value, to);
}

void Tween::run(qreal from, qreal to)
{
    _start(from, to);
}

void Tween::_start(qreal from, qreal to)
{
    const double scale = std::max(0.0, environment().motionScale);
    _runMs = qint64(std::llround(double(_duration.count()) * scale));
    _held.reset();
    if (_runMs <= 0 || (!_essential && Qv::calm())) {
        _from = from;
        const bool ran = running();
        jumpTo(to);
        if (!ran)
            emit finished();
        return;
    }
    _from = from;
    _to = to;
    _startMs = _nowMs();
    if (!_motion)
        _motion = connect(&ReducedMotion::instance(), &ReducedMotion::changed, this, [this](bool reduced) {
            if (reduced && !_essential && running())
                jumpTo(_to);
        });
    _set(_at(0));
    // When a run replaces another, the frame already pending stays and drives the new one.
    _request();
}

void Tween::jumpTo(qreal value)
{
    const bool ran = running();
    if (_frame) {
        FrameScheduler::instance().cancel(*_frame);
        _frame.reset();
    }
    _held.reset();
    _to = value;
    _set(value);
    if (ran)
        emit finished();
}

void Tween::hold(qreal progress)
{
    if (!running())
        return;
    if (_frame) {
        FrameScheduler::instance().cancel(*_frame);
        _frame.reset();
    }
    _held = std::clamp<qreal>(progress, 0, 1);
    _set(_at(*_held));
}

void Tween::resume()
{
    if (!_held)
        return;
    // Backdates the start: a 400 ms run held at 0.25 counts as begun 100 ms ago and goes on from
    // there.
    _startMs = _nowMs() - qint64(*_held * qreal(_runMs));
    _held.reset();
    _request();
}

void Tween::_request()
{
    if (_frame)
        return;
    _frame = FrameScheduler::instance().request([this] {
        // Cleared first, or _request() inside _step() would take this frame for a pending one and
        // the run would stop.
        _frame.reset();
        _step();
    });
}

void Tween::_step()
{
    const qreal progress = std::clamp<qreal>(qreal(_nowMs() - _startMs) / qreal(_runMs), 0, 1);
    if (progress >= 1) {
        _finish();
        return;
    }
    _set(_at(progress));
    _request();
}

void Tween::_finish()
{
    // Lands on the exact target, whatever the curve gives at its end.
    _set(_to);
    emit finished();
}

qreal Tween::_at(qreal progress) const
{
    return _from + (_to - _from) * _curve.valueForProgress(progress);
}

void Tween::_set(qreal value)
{
    if (value == _value)
        return;
    _value = value;
    emit valueChanged(value);
}

} // namespace qv
