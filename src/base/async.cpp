/*
 * Runs detached tasks with a last catch for their exceptions, and suspends coroutines until an
 * event or a time-out. Both endings go through one finishing step, which queues the resume on the
 * application object, so a wait needs a running event loop to continue.
 */
#include "base/async.h"

#include "base/errors.h"

#include <QCoreApplication>
#include <QTimer>
#include <coroutine>

namespace qv::detail {

QCoro::Task<> reported(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const OwnerGone &) {
        // The object it worked for is gone: nothing left to do or report.
    } catch (...) {
        reportUncaught(std::current_exception());
    }
}

} // namespace qv::detail

namespace qv {

namespace {
int g_waiting = 0;
} // namespace

int EventWait::waiting()
{
    return g_waiting;
}

void EventWait::_finish(bool byTimeout)
{
    if (_done)
        return;
    // Set before anything is torn down, so a second event or a late time-out returns early.
    _done = true;
    timedOut = byTimeout;
    for (const auto &c : std::as_const(connections))
        QObject::disconnect(c);
    connections.clear();
    if (_timer) {
        _timer->stop();
        // This may be running inside the timer's own timeout signal, so deletion waits for the
        // event loop.
        _timer->deleteLater();
        _timer = nullptr;
    }
    if (_resume)
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::exchange(_resume, {}), Qt::QueuedConnection);
}

namespace {

struct EventWaitAwaiter {
    EventWait::Ready ready;
    EventWait::Arm arm;
    std::chrono::milliseconds timeout;
    std::shared_ptr<EventWait> state;

    bool await_ready() const { return ready(); }
    void await_suspend(std::coroutine_handle<> h)
    {
        ++g_waiting;
        // Stored before arming, because arming may end the wait on the spot; the done check below
        // then skips the timer.
        state->_resume = [h] {
            h.resume();
            --g_waiting;
        };
        arm(state);
        if (timeout.count() >= 0 && !state->_done) {
            state->_timer = new QTimer;
            state->_timer->setSingleShot(true);
            QObject::connect(state->_timer, &QTimer::timeout, [s = state] { s->_finish(true); });
            state->_timer->start(timeout);
        }
    }
    bool await_resume() const { return !state->timedOut; }
};

} // namespace

QCoro::Task<bool> EventWait::until(Ready ready, Arm arm, std::chrono::milliseconds timeout)
{
    // A named awaiter: GCC 12 destroys temporaries of a co_await expression twice.
    EventWaitAwaiter awaiter{std::move(ready), std::move(arm), timeout, std::make_shared<EventWait>()};
    const bool ended = co_await awaiter;
    co_return ended;
}

} // namespace qv
