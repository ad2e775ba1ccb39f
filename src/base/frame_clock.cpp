#include "base/frame_clock.h"

#include "base/environment.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace qv {

// ---------------------------------------------------------------- AppActivity

AppActivity &AppActivity::instance()
{
    static AppActivity *tracker = new AppActivity;
    return *tracker;
}

AppActivity::AppActivity()
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, &AppActivity::_applicationStateChanged);
    }
    poke();
    // No state reported yet counts as the foreground.
    _active = true;
}

void AppActivity::poke()
{
    _idle.start();
    setAwake(true);
}

void AppActivity::hold()
{
    ++_holds;
    poke();
}

void AppActivity::release()
{
    if (_holds > 0)
        --_holds;
    if (_holds == 0)
        poke();
}

bool AppActivity::shouldRest() const
{
    return _holds == 0 && _idle.isValid() &&
           _idle.nsecsElapsed() >= std::chrono::duration_cast<std::chrono::nanoseconds>(timings().restAfter).count();
}

void AppActivity::didChangeAppLifecycleState(Lifecycle state)
{
    _setActive(state == Lifecycle::Resumed || state == Lifecycle::Inactive);
    if (state == Lifecycle::Resumed)
        poke();
}

void AppActivity::watchWindow(QWidget *window)
{
    if (_window)
        _window->removeEventFilter(this);
    _window = window;
    if (window)
        window->installEventFilter(this);
    didChangeAppLifecycleState(_current());
}

bool AppActivity::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            didChangeAppLifecycleState(_current());
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void AppActivity::_applicationStateChanged(Qt::ApplicationState state)
{
    _appState = state;
    didChangeAppLifecycleState(_current());
}

AppActivity::Lifecycle AppActivity::_current() const
{
    if (_window && (!_window->isVisible() || _window->isMinimized()))
        return Lifecycle::Hidden;
    if (!_appState)
        return Lifecycle::Resumed;
    switch (*_appState) {
    case Qt::ApplicationActive:
        return Lifecycle::Resumed;
    case Qt::ApplicationInactive:
        return Lifecycle::Inactive;
    case Qt::ApplicationHidden:
        return Lifecycle::Hidden;
    case Qt::ApplicationSuspended:
        return Lifecycle::Paused;
    }
    return Lifecycle::Resumed;
}

void AppActivity::_setActive(bool value)
{
    if (_active == value)
        return;
    _active = value;
    emit activeChanged(value);
}

void AppActivity::setAwake(bool value)
{
    if (_awake == value)
        return;
    _awake = value;
    emit awakeChanged(value);
}

// ------------------------------------------------------------- FrameScheduler

FrameScheduler &FrameScheduler::instance()
{
    static FrameScheduler *scheduler = new FrameScheduler;
    return *scheduler;
}

FrameScheduler::FrameScheduler()
{
    _fallback.setSingleShot(true);
    _fallback.setTimerType(Qt::PreciseTimer);
    _fallback.setInterval(16);
    connect(&_fallback, &QTimer::timeout, this, &FrameScheduler::_runFrame);
    _pace.setSingleShot(true);
    _pace.setTimerType(Qt::PreciseTimer);
    connect(&_pace, &QTimer::timeout, this, [this] {
        if (_scheduled) {
            _scheduled = false;
            _runFrame();
        }
    });
    // A window update that never comes (the window hid or the platform
    // dropped the request) must not hold every later frame: after a few
    // frames' time the frame runs anyway.
    _guard.setSingleShot(true);
    _guard.setInterval(kGuardMs);
    connect(&_guard, &QTimer::timeout, this, [this] {
        if (!_scheduled)
            return;
        _scheduled = false;
        _pace.stop();
        _runFrame();
    });
}

int FrameScheduler::_untilDueMs() const
{
    if (!_lastFrame.isValid())
        return 0;
    // A window's update requests come as soon as the platform allows
    // (every 5 ms where nothing paces them to the display): the frames of
    // animations keep to the screen's refresh rate.
    qreal hz = 60;
    if (_window && _window->screen())
        hz = std::clamp<qreal>(_window->screen()->refreshRate(), 30, 240);
    return int(std::floor(1000.0 / hz - double(_lastFrame.nsecsElapsed()) / 1e6));
}

int FrameScheduler::request(std::function<void()> callback)
{
    const int id = _nextId++;
    _callbacks.insert(id, std::move(callback));
    _schedule();
    return id;
}

void FrameScheduler::cancel(int id)
{
    _callbacks.remove(id);
    _running.remove(id); // a callback of the frame being run must not come
    if (_callbacks.isEmpty()) {
        _fallback.stop();
        _guard.stop();
        // A frame held back by the pacing timer is given up with it, so the
        // next request asks the window anew. (A requested window update may
        // still come; it then finds nothing to run.)
        if (_pace.isActive()) {
            _pace.stop();
            _scheduled = false;
        }
    }
}

void FrameScheduler::setWindow(QWindow *window)
{
    if (_window)
        _window->removeEventFilter(this);
    _window = window;
    if (window)
        window->installEventFilter(this);
    _scheduled = false;
    _pace.stop();
    _guard.stop();
    if (!_callbacks.isEmpty())
        _schedule();
}

void FrameScheduler::_schedule()
{
    if (_window && _window->isExposed()) {
        if (!_scheduled) {
            _scheduled = true;
            _window->requestUpdate();
            _guard.start();
        }
    } else if (!_fallback.isActive()) {
        _fallback.start();
    }
}

bool FrameScheduler::eventFilter(QObject *watched, QEvent *event)
{
    // Run before the window paints, so what the callbacks mark dirty is
    // drawn in this very frame.
    if (watched == _window && event->type() == QEvent::UpdateRequest && _scheduled) {
        // Too soon after the last frame: the next one comes on time from the
        // pacing timer (what it marks dirty is painted by the next request).
        if (const int wait = _untilDueMs(); wait > 1) {
            if (!_pace.isActive())
                _pace.start(wait);
            return QObject::eventFilter(watched, event);
        }
        _pace.stop();
        _scheduled = false;
        _runFrame();
    }
    return QObject::eventFilter(watched, event);
}

void FrameScheduler::_runFrame()
{
    // The frame's callbacks, in the order they were asked for. Each is taken
    // out just before it runs, so one that an earlier callback cancelled (or
    // whose owner it destroyed) is not called.
    _lastFrame.start();
    _guard.stop();
    _running = std::exchange(_callbacks, {});
    QList<int> ids = _running.keys();
    std::sort(ids.begin(), ids.end());
    for (const int id : ids) {
        auto it = _running.find(id);
        if (it == _running.end())
            continue;
        const std::function<void()> callback = std::move(it.value());
        _running.erase(it);
        callback();
    }
    _running.clear();
}

// -------------------------------------------------------------------- TickGrid

namespace {

// Clocks slower than the display's frames tick on one shared grid: a clock
// of period P ticks at the whole multiples of P since the grid began. Clocks
// whose rates divide each other (12 and 24 fps) then tick together, and every
// clock due within one timer firing ticks in it, so the window repaints once
// for all of them instead of once for each.
class TickGrid : public QObject {
public:
    static TickGrid &instance()
    {
        static TickGrid *grid = new TickGrid;
        return *grid;
    }

    void add(FrameClock *clock, int fps, std::function<void()> tick)
    {
        const qint64 now = _nowUs();
        _entries.insert(clock, Entry{fps, _nextAfter(now, fps), std::move(tick)});
        _arm(now);
    }

    void remove(FrameClock *clock)
    {
        if (_entries.remove(clock) && _entries.isEmpty())
            _timer.stop();
    }

private:
    struct Entry {
        int fps;
        qint64 dueUs;
        std::function<void()> tick;
    };
    // A clock due this soon after a firing ticks in it.
    static constexpr qint64 kToleranceUs = 4000;

    TickGrid()
    {
        _epoch.start();
        _timer.setSingleShot(true);
        _timer.setTimerType(Qt::PreciseTimer);
        connect(&_timer, &QTimer::timeout, this, &TickGrid::_fire);
    }

    qint64 _nowUs() const { return _epoch.nsecsElapsed() / 1000; }
    // The first grid point of `fps` after `nowUs`; rates that divide each
    // other share their points exactly.
    static qint64 _nextAfter(qint64 nowUs, int fps)
    {
        const qint64 k = nowUs * fps / 1000000 + 1;
        return k * 1000000 / fps;
    }

    void _arm(qint64 nowUs)
    {
        if (_entries.isEmpty()) {
            _timer.stop();
            return;
        }
        qint64 first = std::numeric_limits<qint64>::max();
        for (const Entry &e : std::as_const(_entries))
            first = std::min(first, e.dueUs);
        _timer.start(int(std::max<qint64>(0, (first - nowUs + 999) / 1000)));
    }

    void _fire()
    {
        const qint64 now = _nowUs();
        QList<FrameClock *> due;
        for (auto it = _entries.begin(); it != _entries.end(); ++it) {
            if (it->dueUs <= now + kToleranceUs) {
                // A late firing skips the ticks it missed.
                it->dueUs = _nextAfter(std::max(now, it->dueUs), it->fps);
                due << it.key();
            }
        }
        for (FrameClock *clock : std::as_const(due)) {
            // A tick may stop this or another clock.
            const auto it = _entries.constFind(clock);
            if (it != _entries.cend()) {
                const auto tick = it->tick;
                tick();
            }
        }
        _arm(_nowUs());
    }

    QElapsedTimer _epoch;
    QTimer _timer;
    QHash<FrameClock *, Entry> _entries;
};

} // namespace

// ------------------------------------------------------------------ FrameClock

FrameClock::FrameClock(int fps, QObject *parent)
    : QObject(parent)
    , _fps(std::max(1, fps))
{
}

FrameClock::~FrameClock()
{
    dispose();
}

void FrameClock::addListener(QObject *listener, std::function<void()> onTick)
{
    if (auto it = _listeners.find(listener); it != _listeners.end())
        disconnect(it->second);
    auto conn = connect(listener, &QObject::destroyed, this, [this, listener] { removeListener(listener); });
    _listeners.insert(listener, {std::move(onTick), conn});
    _listen();
    _update();
}

void FrameClock::removeListener(QObject *listener)
{
    const auto it = _listeners.find(listener);
    if (it == _listeners.end())
        return;
    disconnect(it->second);
    _listeners.erase(it);
    if (_listeners.isEmpty())
        _update();
}

void FrameClock::setFps(int fps)
{
    fps = std::max(1, fps);
    if (fps == _fps)
        return;
    _fps = fps;
    if (_running) {
        _disarm();
        _arm();
    }
}

void FrameClock::setEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    _enabled = enabled;
    _update();
}

void FrameClock::dispose()
{
    if (_running) {
        _running = false;
        _disarm();
    }
    _unlisten();
    for (auto &entry : _listeners)
        disconnect(entry.second);
    _listeners.clear();
}

void FrameClock::_listen()
{
    _unlisten();
    AppActivity &activity = AppActivity::instance();
    _activeConn = connect(&activity, &AppActivity::activeChanged, this, &FrameClock::_update);
    _awakeConn = connect(&activity, &AppActivity::awakeChanged, this, &FrameClock::_update);
}

void FrameClock::_unlisten()
{
    disconnect(_activeConn);
    disconnect(_awakeConn);
}

void FrameClock::_update()
{
    const AppActivity &activity = AppActivity::instance();
    const bool run = !_listeners.isEmpty() && _enabled && activity.active() && activity.awake();
    if (run != _running) {
        _running = run;
        if (run) {
            _stopwatch.start();
            _arm();
            return;
        }
        _elapsedBefore = _runningUs();
        _stopwatch.invalidate();
        _disarm();
    }
    if (_listeners.isEmpty())
        _unlisten();
}

void FrameClock::_arm()
{
    if (_fps >= 30) {
        _frameCallbackId = FrameScheduler::instance().request([this] { _onFrame(); });
        return;
    }
    TickGrid::instance().add(this, _fps, [this] { _tick(); });
}

qint64 FrameClock::_runningUs() const
{
    return _elapsedBefore + (_stopwatch.isValid() ? _stopwatch.nsecsElapsed() / 1000 : 0);
}

void FrameClock::_disarm()
{
    TickGrid::instance().remove(this);
    if (_frameCallbackId) {
        FrameScheduler::instance().cancel(*_frameCallbackId);
        _frameCallbackId.reset();
    }
}

void FrameClock::_onFrame()
{
    _frameCallbackId.reset();
    if (!_running)
        return;
    _tick();
    if (_running && _fps >= 30 && !_frameCallbackId)
        _frameCallbackId = FrameScheduler::instance().request([this] { _onFrame(); });
}

void FrameClock::_tick()
{
    if (AppActivity::instance().shouldRest()) {
        AppActivity::instance().setAwake(false);
        return;
    }
    const qint64 nowUs = _runningUs();
    _value = double(nowUs) / 1e6;

    const auto listeners = _listeners; // a listener may remove itself
    for (auto it = listeners.begin(); it != listeners.end(); ++it) {
        if (_listeners.contains(it.key()))
            it->first();
    }
    emit ticked();
}

} // namespace qv
