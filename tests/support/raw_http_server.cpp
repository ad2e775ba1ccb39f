#include "support/raw_http_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace qvtest {

QByteArray RawHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

RawHttpServer::RawHttpServer(Handler handler)
    : _handler(std::move(handler))
{
    _server.listen(QHostAddress::LocalHost, 0);
    connect(&_server, &QTcpServer::newConnection, this, &RawHttpServer::_onConnection);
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
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            QByteArray &buf = _buffers[socket];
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
            if (buf.size() < end + 4 + length)
                return;
            req.body = buf.mid(end + 4, length);
            buf.remove(0, end + 4 + length);
            requests.append(req);
            const Response res = _handler ? _handler(req) : Response{404, "{}"};
            if (res.silent)
                return;
            QByteArray out = "HTTP/1.1 " + QByteArray::number(res.status) + " X\r\nContent-Type: " + res.contentType +
                             "\r\nContent-Length: " + QByteArray::number(res.body.size()) +
                             "\r\nConnection: close\r\n\r\n" + res.body;
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(res.delayMs, socket, [guard, out] {
                if (!guard)
                    return;
                guard->write(out);
                guard->disconnectFromHost();
            });
        });
    }
}

} // namespace qvtest
