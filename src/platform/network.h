#pragma once

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <chrono>
#include <memory>
#include <stdexcept>

namespace qv {

// The one HTTP client of the process. Every request, the API's and the
// one-off downloads alike, goes through it: a manager that lives as long as
// the app avoids the crashes of short-lived managers under co_await.
QNetworkAccessManager &network();

// The wait for an answer ran out. The request itself goes on and is cleaned up
// when it ends.
class TimeoutError : public std::runtime_error {
public:
    TimeoutError()
        : std::runtime_error("Превышено время ожидания ответа сервера")
    {
    }
};

// No HTTP answer at all: refused, unreachable, TLS failure and the like.
class NetworkError : public std::runtime_error {
public:
    explicit NetworkError(const QString &what)
        : std::runtime_error(what.toStdString())
    {
    }
};

// Owns a reply: deleted when the owner is done with it, or, when it has not
// finished yet (its wait ran out), as soon as it finishes.
struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const;
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// Waits until the reply has finished or the time-out ran out; true when it
// finished. A late reply is deleted when it finishes, never touching the wait.
QCoro::Task<bool> waitForReply(QNetworkReply *reply, std::chrono::milliseconds timeout);

// Waits for the reply as above; throws TimeoutError after the time-out and
// NetworkError when the request ended without an HTTP status. Returns the
// HTTP status. The reply stays owned by the caller.
QCoro::Task<int> awaitHttpStatus(QNetworkReply *reply, std::chrono::milliseconds timeout);

} // namespace qv
