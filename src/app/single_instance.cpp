#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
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

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent)
    , _name(name.isEmpty() ? defaultName() : name)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultName()
{
    const QByteArray home = QDir::homePath().toUtf8();
    return QStringLiteral("quorvel-") +
           QString::fromLatin1(QCryptographicHash::hash(home, QCryptographicHash::Sha256).toHex().left(16));
}

bool SingleInstance::claim()
{
    if (_server)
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
        // Nobody answered on the name, so what holds it is a socket file
        // left by a copy that ended without closing it (a crash).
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
