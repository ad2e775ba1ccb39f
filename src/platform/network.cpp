#include "platform/network.h"
#include "base/async.h"
#include "platform/download_request.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace qv {

namespace {

// Errors that Qt derives from an HTTP status (4xx, 5xx): the answer itself is
// whole, and its status tells the caller what happened.
bool isStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

constexpr qint64 kReadBufferSize = 256 * 1024;

// The body read so far, and whether the reading stopped because it grew too large.
struct BodyReader {
    QByteArray body;
    qint64 maxBytes = 0;
    bool tooLarge = false;

    void refuse(QNetworkReply *reply)
    {
        tooLarge = true;
        body = QByteArray();
        reply->abort();
    }
    void announced(QNetworkReply *reply)
    {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!tooLarge && length.isValid() && length.toLongLong() > maxBytes)
            refuse(reply);
    }
    void take(QNetworkReply *reply)
    {
        if (tooLarge)
            return;
        // At most one byte past the limit, which is enough to know.
        const qint64 room = maxBytes + 1 - body.size();
        const qint64 available = reply->bytesAvailable();
        if (available <= 0)
            return;
        body += reply->read(std::min(available, room));
        if (body.size() > maxBytes)
            refuse(reply);
    }
};

} // namespace

namespace {

// Every reply gets its bounded read buffer as it is made, before anything
// of the app can run in between. Qt's network thread reads for a reply
// without bound until the bound reaches it (a message that follows the
// start of the request on that thread); made later, even by a little, a
// flooding server fills memory for as long as this thread is held up
// (once in ten runs on a busy machine: more than 200 MB).
class BoundedReadManager final : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override
    {
        QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
        reply->setReadBufferSize(kReadBufferSize);
        return reply;
    }
};

} // namespace

QNetworkAccessManager &network()
{
    static QNetworkAccessManager *manager = [] {
        auto *m = new BoundedReadManager(QCoreApplication::instance());
        m->setAutoDeleteReplies(false);
        return m;
    }();
    return *manager;
}

QNetworkRequest downloadRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    // Set by hand, it also keeps the client from taking the body apart.
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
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

QCoro::Task<HttpAnswer> readAnswer(QNetworkReply *reply, std::chrono::milliseconds timeout, qint64 maxBytes)
{
    QPointer<QNetworkReply> guard(reply);
    // A bounded buffer makes the network thread wait for us instead of
    // reading on: after an abort it stops at once, where with no bound it
    // went on draining a flooding server (under Wine for more than 20 s).
    reply->setReadBufferSize(kReadBufferSize);
    auto reader = std::make_shared<BodyReader>();
    reader->maxBytes = maxBytes;
    // The body is taken from the reply as it arrives, so the reply never
    // buffers more than one delivery of it.
    const QList<QMetaObject::Connection> connections{
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reader, reply] { reader->announced(reply); }),
        QObject::connect(reply, &QIODevice::readyRead, reply, [reader, reply] { reader->take(reply); }),
    };
    reader->announced(reply);
    reader->take(reply);

    const bool finished = co_await waitForReply(reply, timeout);
    for (const QMetaObject::Connection &c : connections)
        QObject::disconnect(c);
    if (!guard)
        throw NetworkError(QStringLiteral("запрос удалён"));
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    if (reader->tooLarge)
        throw AnswerTooLargeError(status);
    if (!finished) {
        // Aborted, the request gives its connection back and stops reading.
        reply->abort();
        throw TimeoutError();
    }
    reader->take(reply);
    if (reader->tooLarge)
        throw AnswerTooLargeError(status);
    const QNetworkReply::NetworkError error = reply->error();
    if (!statusAttribute.isValid())
        throw NetworkError(reply->errorString());
    // A status with a transport error after it: the body was cut off, or a
    // redirect was refused. Not a whole answer.
    if (error != QNetworkReply::NoError && !isStatusError(error))
        throw NetworkError(reply->errorString());
    // A download asked for the body as it is; a compressed one would be
    // taken for the data.
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    const bool plain = encoding.isEmpty() || encoding == "identity";
    const QByteArray accepted = reply->request().rawHeader("Accept-Encoding");
    if (!plain && accepted.trimmed().toLower() == "identity")
        throw NetworkError(
            QStringLiteral("ответ сжат (%1), хотя просили без сжатия").arg(QString::fromLatin1(encoding)));
    // Qt may report a 4xx or 5xx status in place of the cut: a body shorter
    // than announced is cut off whatever the error says. (A body the client
    // took apart is announced by its compressed length, so only one it kept
    // as it came is checked: a plain one, or any when the request named its
    // encodings itself.)
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const bool keptAsItCame = plain || !accepted.isEmpty();
    if (length.isValid() && keptAsItCame && reader->body.size() < length.toLongLong())
        throw NetworkError(
            QStringLiteral("ответ оборван: %1 из %2 байт").arg(reader->body.size()).arg(length.toLongLong()));
    co_return HttpAnswer{status, std::move(reader->body)};
}

} // namespace qv
