#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <functional>
#include <utility>

namespace qvtest {

// A tiny HTTP/1.1 server on 127.0.0.1 for answers the stand-in service never
// gives: HTML errors, arrays, silence. Every request is recorded.
class RawHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;                                // path and query as sent
        QList<std::pair<QByteArray, QByteArray>> headers; // in the order sent
        QByteArray body;
        QByteArray header(const QByteArray &name) const;
    };
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        bool silent = false; // never answer, keep the connection open
        int delayMs = 0;
    };
    using Handler = std::function<Response(const Request &)>;

    explicit RawHttpServer(Handler handler = {});
    QString origin() const;
    void setHandler(Handler handler) { _handler = std::move(handler); }
    // A fixed answer to every request.
    void answer(int status, const QByteArray &body, const QByteArray &contentType = "application/json");

    QList<Request> requests;

private:
    void _onConnection();
    QTcpServer _server;
    Handler _handler;
    QHash<QObject *, QByteArray> _buffers;
};

} // namespace qvtest
