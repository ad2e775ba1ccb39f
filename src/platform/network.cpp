#include "platform/network.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <coroutine>
#include <memory>

namespace qv {

QNetworkAccessManager &network()
{
    static QNetworkAccessManager *manager = [] {
        auto *m = new QNetworkAccessManager(QCoreApplication::instance());
        m->setAutoDeleteReplies(false);
        return m;
    }();
    return *manager;
}

namespace {

// The state of one wait, shared between the awaiter and the two signal
// handlers. Whatever fires first disconnects both and resumes the coroutine
// from the event loop, so neither a late signal nor a resume inside a signal
// emission can touch a finished wait.
struct ReplyWaitState {
    QMetaObject::Connection finished;
    QTimer *timer = nullptr;
    bool done = false;
    bool timedOut = false;
    std::coroutine_handle<> handle;

    void fire(bool byTimeout)
    {
        if (done)
            return;
        done = true;
        timedOut = byTimeout;
        QObject::disconnect(finished);
        if (timer) {
            timer->stop();
            timer->deleteLater();
            timer = nullptr;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [h = handle] { h.resume(); }, Qt::QueuedConnection);
    }
};

struct ReplyAwaiter {
    QNetworkReply *reply;
    std::chrono::milliseconds timeout;
    std::shared_ptr<ReplyWaitState> state = std::make_shared<ReplyWaitState>();

    bool await_ready() const { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> h)
    {
        state->handle = h;
        state->finished = QObject::connect(reply, &QNetworkReply::finished, [s = state] { s->fire(false); });
        if (timeout.count() >= 0) {
            state->timer = new QTimer;
            state->timer->setSingleShot(true);
            QObject::connect(state->timer, &QTimer::timeout, [s = state] { s->fire(true); });
            state->timer->start(timeout);
        }
    }
    bool await_resume() const { return !state->timedOut; }
};

} // namespace

QCoro::Task<bool> waitForReply(QNetworkReply *reply, std::chrono::milliseconds timeout)
{
    // The awaiter lives in a variable: GCC 12 destroys a temporary operand of
    // co_await twice, which frees the shared wait state under the handlers.
    ReplyAwaiter awaiter{reply, timeout};
    co_return co_await awaiter;
}

QCoro::Task<int> awaitHttpStatus(QNetworkReply *reply, std::chrono::milliseconds timeout)
{
    const bool finished = co_await waitForReply(reply, timeout);
    if (!finished)
        throw TimeoutError();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw NetworkError(reply->errorString());
    co_return status.toInt();
}

} // namespace qv
