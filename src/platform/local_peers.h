#pragma once

#include <QString>

class QLocalSocket;

namespace qv {

// Local servers (Unix sockets, named pipes) that only this user can hold,
// and the owner of the process at the other end of a local connection.

// The full name under which this user's local server `base` listens, in a
// place no other user can create in. On Windows a pipe name carrying the
// user's security identifier (pipes are machine-wide); elsewhere a socket in
// a folder of the user's own that nobody else may use (0700):
// $XDG_RUNTIME_DIR/quorvel, or else "run" in the support folder. The folder is
// made when missing; a folder that is a link, belongs to someone else or is
// open to others is never used. Empty when there is no such place.
QString privateServerName(const QString &base);

// Which end of the connection `socket` is: the other end is asked about.
enum class LocalPeer {
    Server, // a socket that connected: the peer is the listening server
    Client, // a socket a server accepted: the peer is the connecting client
};

// The process at the other end of the connected `socket` runs as this user
// (the same user id; on Windows the same user SID). False when that cannot
// be told.
bool peerIsThisUser(const QLocalSocket &socket, LocalPeer peer);

} // namespace qv
