#pragma once

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QTimer;

namespace qv {

// Thrown by guarded() when the object a coroutine works for was destroyed
// during the wait. It unwinds the coroutine and everything that awaits it;
// spawn() ends it quietly, without an error log entry.
class OwnerGone : public std::exception {
public:
    const char *what() const noexcept override { return "the owner of the task was destroyed"; }
};

namespace detail {
QCoro::Task<> reported(QCoro::Task<> task);
template <typename T> QCoro::Task<> dropResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}
} // namespace detail

// Starts a task without waiting for it. Tasks start at once and run to their
// end; an exception that escapes one goes to the error log instead of
// vanishing with the task (OwnerGone ends it quietly).
inline void spawn(QCoro::Task<> task)
{
    detail::reported(std::move(task));
}

template <typename T> void spawn(QCoro::Task<T> task)
{
    detail::reported(detail::dropResult(std::move(task)));
}

// A wait on behalf of `owner`: `co_await guarded(this, task)` gives the
// task's result, or its failure, when `owner` still exists afterwards, and
// throws OwnerGone when it was destroyed meanwhile, so the code after the
// wait (and any catch block that would use the object) never runs.
template <typename T> QCoro::Task<T> guarded(QObject *owner, QCoro::Task<T> task)
{
    QPointer<QObject> alive(owner);
    std::optional<T> value;
    std::exception_ptr failure;
    try {
        // Into a named local first: GCC 12 loses a co_await result used
        // directly as an argument.
        T got = co_await std::move(task);
        value.emplace(std::move(got));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        throw OwnerGone();
    if (failure)
        std::rethrow_exception(failure);
    T result = std::move(*value);
    co_return result;
}

inline QCoro::Task<> guarded(QObject *owner, QCoro::Task<> task)
{
    QPointer<QObject> alive(owner);
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        throw OwnerGone();
    if (failure)
        std::rethrow_exception(failure);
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
