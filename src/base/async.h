#pragma once

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

class QTimer;

namespace qv {

namespace detail {
QCoro::Task<> guarded(QCoro::Task<> task);
template <typename T> QCoro::Task<> dropResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}
} // namespace detail

// Starts a task without waiting for it. Tasks start at once and run to their
// end; an exception that escapes one goes to the error log instead of
// vanishing with the task.
inline void spawn(QCoro::Task<> task)
{
    detail::guarded(std::move(task));
}

template <typename T> void spawn(QCoro::Task<T> task)
{
    detail::guarded(detail::dropResult(std::move(task)));
}

// One wait for the first of some events, or a time-out. Whatever comes first
// disconnects everything else and resumes the waiting coroutine from the
// event loop, so neither a late signal nor a resume inside a signal emission
// can touch a finished wait.
struct EventWait {
    QList<QMetaObject::Connection> connections; // the events; each calls end()
    bool timedOut = false;

    void end() { _finish(false); }

    // Whether the wait is over before it starts, and how to arm its events.
    using Ready = std::function<bool()>;
    using Arm = std::function<void(const std::shared_ptr<EventWait> &)>;
    // True when an event ended the wait, false after the time-out (negative: none).
    static QCoro::Task<bool> until(Ready ready, Arm arm, std::chrono::milliseconds timeout);
    // How many waits are suspended now (a finished one counts until the
    // coroutine it resumes has run on). Tests let work wind down with it.
    static int waiting();

    void _finish(bool byTimeout);
    QTimer *_timer = nullptr;
    bool _done = false;
    std::function<void()> _resume;
};

} // namespace qv
