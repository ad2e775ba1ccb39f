#include "app/single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace qv {

namespace {

// A live copy accepts at once; a stale socket refuses at once. The wait
// only matters for a copy that is busy starting.
constexpr int kConnectWait = 1000;
constexpr int kWriteWait = 1000;
const QByteArray kShow = QByteArrayLiteral("show\n");

} // namespace

SingleInstance::SingleInstance(const QString &base, QObject *parent)
    : QObject(parent)
    , _name(privateServerName(base.isEmpty() ? QStringLiteral("quorvel") : base))
    , _ownerCheck(&peerIsThisUser)
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim()
{
    if (_server)
        return true;
    // Without a place of the user's own there is nobody to trust: the app
    // starts, without the guard.
    if (_name.isEmpty())
        return true;
    if (_askRunningCopy())
        return false;
    return _listen();
}

bool SingleInstance::_askRunningCopy()
{
    QLocalSocket socket;
    socket.connectToServer(_name);
    if (!socket.waitForConnected(kConnectWait))
        return false;
    // A listener that is not this user's own copy is told nothing, and does
    // not keep this one from starting.
    if (!_ownerCheck(socket, LocalPeer::Server)) {
        socket.abort();
        return false;
    }
    allowOtherCopyToComeForward();
    socket.write(kShow);
    socket.waitForBytesWritten(kWriteWait);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kWriteWait);
    return true;
}

bool SingleInstance::_listen()
{
    auto *server = new QLocalServer(this);
    // Only this user may connect.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(_name)) {
        // What holds the name is not this user's running copy: a socket
        // file left by a copy that ended without closing it (a crash), or a
        // listener that was not trusted. The place is the user's own, so it
        // is taken back.
        QLocalServer::removeServer(_name);
        if (!server->listen(_name)) {
            // The app still runs, only without the guard.
            delete server;
            return true;
        }
    }
    _server = server;
    connect(_server, &QLocalServer::newConnection, this, &SingleInstance::_onConnection);
    return true;
}

void SingleInstance::_onConnection()
{
    while (QLocalSocket *socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Only a launch by this same user may bring the window forward.
        if (!_ownerCheck(*socket, LocalPeer::Client)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const auto read = [this, socket] {
            while (socket->canReadLine()) {
                if (socket->readLine() == kShow)
                    emit activationRequested();
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        read(); // the line may have come with the connection
    }
}

} // namespace qv
