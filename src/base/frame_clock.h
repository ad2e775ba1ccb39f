#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <optional>

class QWidget;

namespace qv {

// Whether the app is in the foreground and whether the user (or a running
// operation) was active lately. Animations rest when it says so.
class AppActivity : public QObject {
    Q_OBJECT
public:
    // Mirrors the lifecycle states the app can be in.
    enum class Lifecycle { Resumed, Inactive, Hidden, Paused, Detached };

    static AppActivity &instance();

    bool active() const { return _active; }
    bool awake() const { return _awake; }

    void poke();
    void hold();
    void release();
    bool shouldRest() const;
    int holds() const { return _holds; }

    void didChangeAppLifecycleState(Lifecycle state);

    // Follows a main window: hidden to the tray or minimised counts as hidden,
    // shown again as resumed (or inactive while another app has the focus).
    void watchWindow(QWidget *window);

    // Puts the app to rest (false), as the idle rule of FrameClock does after
    // a while without input, or wakes it (true); input wakes it too.
    void setAwake(bool value);

signals:
    void activeChanged(bool active);
    void awakeChanged(bool awake);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppActivity();
    void _setActive(bool value);
    void _applicationStateChanged(Qt::ApplicationState state);
    Lifecycle _current() const;

    bool _active = true;
    bool _awake = true;
    QElapsedTimer _idle;
    int _holds = 0;
    QPointer<QWidget> _window;
    std::optional<Qt::ApplicationState> _appState;
};

// One callback on the next displayed frame. With a window to follow, frames
// come from the window's own update requests (in step with its painting),
// at most at the screen's refresh rate; without one, from a 16 ms timer.
class FrameScheduler : public QObject {
    Q_OBJECT
public:
    static FrameScheduler &instance();

    // Calls `callback` once on the next frame. Callbacks asked for during a
    // frame run on the following one.
    int request(std::function<void()> callback);
    // Forgets a callback, also one of the frame being run that has not been
    // called yet.
    void cancel(int id);
    void setWindow(QWindow *window);
    int pending() const { return int(_callbacks.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FrameScheduler();
    static constexpr int kGuardMs = 100;
    void _schedule();
    void _runFrame();
    int _untilDueMs() const;

    QHash<int, std::function<void()>> _callbacks;
    QHash<int, std::function<void()>> _running; // the frame being run, not yet called
    int _nextId = 1;
    QPointer<QWindow> _window;
    QTimer _fallback;
    QTimer _pace;             // holds a frame asked for too soon after the last
    QTimer _guard;            // runs a frame whose window update did not come
    QElapsedTimer _lastFrame; // since the last frame ran
    bool _scheduled = false;
};

// The time source of a continuous animation. Ticks at `fps` only while it has
// a listener, is enabled, and the app is active and awake; `value` counts
// running time only, so animations go on where they stopped.
class FrameClock : public QObject {
    Q_OBJECT
public:
    explicit FrameClock(int fps, QObject *parent = nullptr);
    ~FrameClock() override;

    // A listener is any object; it is removed when it is destroyed.
    void addListener(QObject *listener, std::function<void()> onTick);
    void removeListener(QObject *listener);
    int listenerCount() const { return int(_listeners.size()); }

    int fps() const { return _fps; }
    void setFps(int fps);
    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled);
    double value() const { return _value; }
    bool running() const { return _running; }

    void dispose();

signals:
    void ticked();

private:
    void _update();
    void _arm();
    void _disarm();
    void _onFrame();
    void _tick();
    void _listen();
    void _unlisten();
    qint64 _runningUs() const;

    int _fps;
    bool _enabled = true;
    bool _running = false;
    QElapsedTimer _stopwatch;
    qint64 _elapsedBefore = 0; // microseconds of earlier running spans
    std::optional<int> _frameCallbackId;
    double _value = 0;
    QHash<QObject *, std::pair<std::function<void()>, QMetaObject::Connection>> _listeners;
    QMetaObject::Connection _activeConn;
    QMetaObject::Connection _awakeConn;
};

} // namespace qv
