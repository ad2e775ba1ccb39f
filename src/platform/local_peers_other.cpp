#include "platform/local_peers.h"

#include "platform/paths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace qv {

namespace {

// A real folder (not a link to one), owned by this user and closed to the
// group and others: nobody else can put a socket into it or take one out.
bool isPrivateFolder(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// `parent`/`name`, made 0700 when missing; empty unless it is private.
QString privateFolder(const QString &parent, const QString &name)
{
    if (parent.isEmpty() || !QDir::isAbsolutePath(parent))
        return {};
    const QString path = QDir::cleanPath(parent + QLatin1Char('/') + name);
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return isPrivateFolder(path) ? path : QString();
}

} // namespace

QString privateServerName(const QString &base)
{
    // The session's runtime folder is the user's own by definition (0700);
    // the support folder is in the user's home.
    QString folder = privateFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("quorvel"));
    if (folder.isEmpty()) {
        const QString support = supportDirectory();
        if (!support.isEmpty() && QDir().mkpath(support))
            folder = privateFolder(support, QStringLiteral("run"));
    }
    if (folder.isEmpty())
        return {};
    return folder + QLatin1Char('/') + base;
}

bool peerIsThisUser(const QLocalSocket &socket, LocalPeer)
{
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0)
        return false;
#if defined(SO_PEERCRED)
    struct ucred cred {};
    socklen_t length = sizeof cred;
    if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
        return false;
    return cred.uid == ::geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    if (::getpeereid(int(fd), &uid, &gid) != 0)
        return false;
    return uid == ::geteuid();
#endif
}

} // namespace qv
