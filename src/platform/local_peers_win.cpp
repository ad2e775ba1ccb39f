#include "platform/local_peers.h"

#include <QLocalSocket>
#include <memory>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// After windows.h, which it needs.
#include <sddl.h>

namespace qv {

namespace {

struct HandleCloser {
    void operator()(HANDLE h) const
    {
        if (h)
            CloseHandle(h);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The user SID of a process's token (its TOKEN_USER bytes); empty when it
// cannot be read.
std::vector<BYTE> tokenUserOf(HANDLE process)
{
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &rawToken))
        return {};
    const Handle token(rawToken);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0)
        return {};
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        return {};
    return buffer;
}

PSID sidOf(std::vector<BYTE> &tokenUser)
{
    return reinterpret_cast<TOKEN_USER *>(tokenUser.data())->User.Sid;
}

std::vector<BYTE> &thisUser()
{
    static std::vector<BYTE> user = tokenUserOf(GetCurrentProcess());
    return user;
}

} // namespace

QString privateServerName(const QString &base)
{
    // Pipe names are machine-wide: the user's SID in the name gives every
    // user a name of their own; the peers are checked all the same.
    std::vector<BYTE> &user = thisUser();
    if (user.empty())
        return {};
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sidOf(user), &text))
        return {};
    const QString sid = QString::fromWCharArray(text);
    LocalFree(text);
    return base + QLatin1Char('-') + sid;
}

bool peerIsThisUser(const QLocalSocket &socket, LocalPeer peer)
{
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor == -1 || descriptor == 0)
        return false;
    const HANDLE pipe = reinterpret_cast<HANDLE>(descriptor);
    ULONG pid = 0;
    const BOOL known =
        peer == LocalPeer::Server ? GetNamedPipeServerProcessId(pipe, &pid) : GetNamedPipeClientProcessId(pipe, &pid);
    if (!known || pid == 0)
        return false;
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process)
        return false;
    std::vector<BYTE> other = tokenUserOf(process.get());
    std::vector<BYTE> &user = thisUser();
    return !other.empty() && !user.empty() && EqualSid(sidOf(other), sidOf(user));
}

} // namespace qv
