#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <functional>
#include <utility>

namespace qvtest {

// A tiny HTTP/1.1 server on 127.0.0.1 for answers the stand-in service never
// gives: HTML errors, arrays, silence, redirects, bodies that are huge,
// endless or cut off. Every request is recorded.
//
// The server runs on the caller's event loop, or on a thread of its own for
// floods: a real server is another machine, and one that shares the client's
// loop and writes as fast as it can starves the client's timers and reads
// (under Wine, for seconds).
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
        Response() = default;
        Response(int status, QByteArray body, QByteArray contentType = "application/json")
            : status(status)
            , body(std::move(body))
            , contentType(std::move(contentType))
        {
        }
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        bool silent = false; // never answer, keep the connection open
        int delayMs = 0;
        QList<std::pair<QByteArray, QByteArray>> headers; // more header lines, e.g. Location
        // Filler bytes sent after `body`, a piece at a time as the client
        // takes them; -1: never ending.
        qint64 stream = 0;
        bool announceLength = true; // false: no Content-Length, the body ends at close
        // Close the connection after this many bytes of the announced body.
        qint64 cutAt = -1;
        // Send the filler as a trickle instead: 1 KiB every this many ms.
        int trickleMs = 0;
    };
    using Handler = std::function<Response(const Request &)>;

    enum class Runs { OnCallersLoop, OnOwnThread };

    explicit RawHttpServer(Handler handler = {}, Runs runs = Runs::OnCallersLoop);
    ~RawHttpServer() override;
    QString origin() const;
    // On its own thread the handler runs there; set it before the first request.
    void setHandler(Handler handler) { _handler = std::move(handler); }
    // A fixed answer to every request.
    void answer(int status, const QByteArray &body, const QByteArray &contentType = "application/json");

    QList<Request> requests; // on its own thread: not to be read while clients are served
    // Body bytes written to clients so far, over all connections.
    qint64 bytesSent() const { return _bytesSent; }
    // Connections the clients still hold open.
    int openConnections() const { return _open; }

private:
    void _onConnection();
    void _respond(QTcpSocket *socket, const Response &res);
    QTcpServer _server;
    QThread *_thread = nullptr;
    std::atomic<qint64> _bytesSent = 0;
    std::atomic<int> _open = 0;
    Handler _handler;
    QHash<QObject *, QByteArray> _buffers;
};

} // namespace qvtest
