#include "platform/network.h"

#include "base/async.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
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

void ReplyDeleter::operator()(QNetworkReply *reply) const
{
    if (reply->isFinished())
        reply->deleteLater();
    else
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

QCoro::Task<bool> waitForReply(QNetworkReply *reply, std::chrono::milliseconds timeout)
{
    QPointer<QNetworkReply> guard(reply);
    // Named locals only: GCC 12 destroys temporaries of a co_await expression twice.
    EventWait::Ready ready = [guard] { return !guard || guard->isFinished(); };
    EventWait::Arm arm = [guard](const std::shared_ptr<EventWait> &wait) {
        wait->connections << QObject::connect(guard, &QNetworkReply::finished, [wait] { wait->end(); })
                          << QObject::connect(guard, &QObject::destroyed, [wait] { wait->end(); });
    };
    QCoro::Task<bool> waiting = EventWait::until(std::move(ready), std::move(arm), timeout);
    const bool finished = co_await std::move(waiting);
    co_return finished;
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
