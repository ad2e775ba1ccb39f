#pragma once

#include "platform/local_peers.h"

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace qv {

// One running copy of the app per user. The first copy listens on a local
// socket in a place only this user can create in (privateServerName); a
// later launch finds it there, asks it to come forward and ends. Both ends
// check that the other is a process of the same user: a listener of anybody
// else is never asked and never keeps the app from starting, and a client of
// anybody else is not heard. A socket left behind by a copy that crashed
// answers nobody and is replaced. Where no private place can be had, the app
// runs without the guard.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Whether the process at the other end of a connection is this user's.
    using OwnerCheck = std::function<bool(const QLocalSocket &, LocalPeer)>;

    // `base` empty: "quorvel", the app's own.
    explicit SingleInstance(const QString &base = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running copy (true), or finds one, asks it to show its
    // window and returns false: the caller then ends at once. True also when
    // the app has to run without the guard (primary() false).
    bool claim();
    // This process is the running copy.
    bool primary() const { return _server != nullptr; }
    // The full name of the local server; empty when there is no private place.
    const QString &name() const { return _name; }

    // The check of a peer's owner (by default peerIsThisUser); a test gives
    // one that stands for a process of another user.
    void setOwnerCheck(OwnerCheck check) { _ownerCheck = std::move(check); }

signals:
    // A later launch asked this copy to come forward.
    void activationRequested();

private:
    bool _askRunningCopy();
    bool _listen();
    void _onConnection();

    QString _name;
    OwnerCheck _ownerCheck;
    QLocalServer *_server = nullptr;
};

// Lets the running copy take the foreground from this (newer) process
// (single_instance_win.cpp; nothing to do elsewhere).
void allowOtherCopyToComeForward();

} // namespace qv
