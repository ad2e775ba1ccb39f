#pragma once

#include <QByteArray>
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

// The wait for an answer ran out. The request has been aborted: it holds no
// connection and reads nothing more.
class TimeoutError : public std::runtime_error {
public:
    TimeoutError()
        : std::runtime_error("Превышено время ожидания ответа сервера")
    {
    }
};

// No whole HTTP answer: refused, unreachable, TLS failure, a redirect that was
// not followed, or a body cut off before its end.
class NetworkError : public std::runtime_error {
public:
    explicit NetworkError(const QString &what)
        : std::runtime_error(what.toStdString())
    {
    }
};

// The answer's body was larger than its kind of answer may be. The request
// was aborted as soon as that was known and nothing of the body is kept.
class AnswerTooLargeError : public std::runtime_error {
public:
    explicit AnswerTooLargeError(int status)
        : std::runtime_error("Слишком большой ответ сервера")
        , status(status)
    {
    }
    int status; // the HTTP status of the answer, 0 when none had come
};

// The largest body of each kind of answer. Far above any real answer, low
// enough that a hostile one cannot exhaust memory or stall the UI.
inline constexpr qint64 kApiAnswerLimit = qint64(4) << 20;   // an API envelope
inline constexpr qint64 kLinkAnswerLimit = qint64(16) << 20; // the personal link's configuration
inline constexpr qint64 kGeoAnswerLimit = qint64(64) << 20;  // one geo data file

// Owns a reply: deleted when the owner is done with it, or, when it has not
// finished yet, as soon as it finishes.
struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const;
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// Waits until the reply has finished or the time-out ran out; true when it
// finished. The reply is left as it is either way.
QCoro::Task<bool> waitForReply(QNetworkReply *reply, std::chrono::milliseconds timeout);

// A whole HTTP answer.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
};

// Waits for the whole answer of the reply, reading its body while it arrives.
// Throws TimeoutError when it has not ended within `timeout`,
// AnswerTooLargeError as soon as the announced or received body exceeds
// `maxBytes`, and NetworkError when the request ended without a whole answer
// (no status, or a body cut off). In the first two cases the reply is aborted
// at once. The reply stays owned by the caller.
QCoro::Task<HttpAnswer> readAnswer(QNetworkReply *reply, std::chrono::milliseconds timeout, qint64 maxBytes);

} // namespace qv
