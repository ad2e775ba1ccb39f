/*
 * Accepts local connections, gathers each socket's bytes until a whole request is there, records
 * it and asks the handler for a response. The response is then written after its delay, with any
 * filler following either as fast as the client drains it or as a timed trickle. With a thread of
 * its own, the server does all socket work there; the byte and connection counts are atomic so
 * that the test's thread can read them meanwhile.
 */
#include "support/raw_http_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace qvtest {

QByteArray RawHttpServer::Request::header(const QByteArray &name) const
{
    // The first match wins when a header is repeated; an absent one gives an empty value.
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

RawHttpServer::RawHttpServer(Handler handler, Runs runs)
    : _handler(std::move(handler))
{
    auto listen = [this] {
        // Port 0 lets the system pick a free port, which origin() reports.
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::newConnection, this, &RawHttpServer::_onConnection);
    };
    if (runs == Runs::OnCallersLoop) {
        listen();
        return;
    }
    _thread = new QThread;
    _thread->start();
    moveToThread(_thread);
    // A member without a parent does not follow its owner to the thread, so it is moved
    // separately.
    _server.moveToThread(_thread);
    // Blocks until the server listens, so origin() already has its port when the constructor
    // returns.
    QMetaObject::invokeMethod(&_server, listen, Qt::BlockingQueuedConnection);
}

RawHttpServer::~RawHttpServer()
{
    if (!_thread)
        return;
    // Ends every connection on the server's thread, then hands the server
    // back to this one for the members' destruction.
    QThread *home = QThread::currentThread();
    // Runs over there because Qt lets an object be moved away only from the thread it currently
    // lives in.
    QMetaObject::invokeMethod(
        &_server,
        [this, home] {
            _server.close();
            qDeleteAll(_server.findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly));
            _server.moveToThread(home);
            moveToThread(home);
        },
        Qt::BlockingQueuedConnection);
    _thread->quit();
    _thread->wait();
    delete _thread;
}

QString RawHttpServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort());
}

void RawHttpServer::answer(int status, const QByteArray &body, const QByteArray &contentType)
{
    _handler = [=](const Request &) { return Response{status, body, contentType}; };
}

void RawHttpServer::_onConnection()
{
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        ++_open;
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            --_open;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            QByteArray &buf = _buffers[socket];
            // A request may come in several reads; the buffer keeps the parts until both head and
            // body are complete.
            buf += socket->readAll();
            const qsizetype end = buf.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request req;
            const QList<QByteArray> lines = buf.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            req.method = first.value(0);
            req.target = first.value(1);
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon < 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                req.headers.append({name, value});
                if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                    length = value.toLongLong();
            }
            // The 4 is the blank line's CRLF CRLF: a head ending at 100 with a content length of
            // 20 needs 124 bytes.
            if (buf.size() < end + 4 + length)
                return;
            req.body = buf.mid(end + 4, length);
            buf.remove(0, end + 4 + length);
            // Recorded before the handler runs, so silent requests are listed too.
            requests.append(req);
            const Response res = _handler ? _handler(req) : Response{404, "{}"};
            if (res.silent)
                return;
            QPointer<QTcpSocket> guard(socket);
            // The socket is the timer's context, so a delayed answer is dropped if the socket is
            // deleted first.
            QTimer::singleShot(res.delayMs, socket, [this, guard, res] {
                if (guard)
                    _respond(guard, res);
            });
        });
    }
}

void RawHttpServer::_respond(QTcpSocket *socket, const Response &res)
{
    const qint64 total = res.body.size() + std::max<qint64>(res.stream, 0);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(res.status) + " X\r\nContent-Type: " + res.contentType + "\r\n";
    if (res.announceLength && res.stream >= 0)
        head += "Content-Length: " + QByteArray::number(total) + "\r\n";
    for (const auto &[name, value] : res.headers)
        head += name + ": " + value + "\r\n";
    head += "Connection: close\r\n\r\n";
    // Body bytes to send before closing, or -1 for no end. A 10-byte body with 90 of filler and
    // cutAt 30 announces 100 but closes after 30: the body and 20 of filler.
    const qint64 limit = res.cutAt >= 0 ? std::min(res.cutAt, total) : (res.stream < 0 ? -1 : total);
    const QByteArray first = limit >= 0 ? res.body.left(limit) : res.body;
    socket->write(head + first);
    _bytesSent += first.size();

    // The rest goes out a piece at a time, as fast as the client reads it.
    auto sent = std::make_shared<qint64>(first.size());
    auto pump = [this, socket, sent, limit] {
        static const QByteArray piece(64 * 1024, 'a');
        // Stops at 256 KiB unsent, so an endless body does not fill memory; bytesWritten calls
        // back in as the client reads.
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 256 * 1024) {
            if (limit >= 0 && *sent >= limit) {
                // Pending bytes are still written before the socket closes.
                socket->disconnectFromHost();
                return;
            }
            const qint64 n = limit >= 0 ? std::min<qint64>(piece.size(), limit - *sent) : piece.size();
            socket->write(piece.constData(), n);
            *sent += n;
            _bytesSent += n;
        }
    };
    if (res.trickleMs > 0) {
        // Owned by the socket, so the trickle ends with it.
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [this, socket, sent, limit] {
            if (limit >= 0 && *sent >= limit) {
                socket->disconnectFromHost();
                return;
            }
            socket->write(QByteArray(1024, 'a'));
            *sent += 1024;
            _bytesSent += 1024;
        });
        timer->start(res.trickleMs);
        return;
    }
    connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    // Starts the filler, or closes at once when the first write already reached the limit.
    pump();
}

} // namespace qvtest
