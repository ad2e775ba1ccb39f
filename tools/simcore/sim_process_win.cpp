// The processes of the system, through the Tool Help snapshot (Windows).

#include "sim_state.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: the snapshot header needs its types.
#include <tlhelp32.h>

namespace simcore {

bool processAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    // The limited right is enough for reading the exit code.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return false;
    DWORD code = 0;
    // An ended process can still be opened while someone holds a handle to it, so opening it
    // proves nothing; the exit code decides.
    const bool alive = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return alive;
}

QString processExecutable(qint64 pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return {};
    wchar_t buffer[32768];
    // Goes in as the buffer's capacity in characters and comes back as the length of the path
    // without its final null.
    DWORD size = DWORD(std::size(buffer));
    QString path;
    if (QueryFullProcessImageNameW(process, 0, buffer, &size))
        path = QString::fromWCharArray(buffer, int(size));
    CloseHandle(process);
    return path;
}

QList<qint64> allProcesses()
{
    QList<qint64> result;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return result;
    PROCESSENTRY32W entry;
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        result.append(qint64(entry.th32ProcessID));
    CloseHandle(snapshot);
    return result;
}

bool killProcess(qint64 pid)
{
    // SYNCHRONIZE is needed for the wait below, since termination only starts with the call.
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return false;
    // The result tells whether termination was accepted, not whether the wait of up to 5 seconds
    // succeeded.
    const bool done = TerminateProcess(process, 1);
    // Gone before the caller looks again.
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
    return done;
}

qint64 currentProcessId()
{
    return qint64(GetCurrentProcessId());
}

qint64 currentUserId()
{
    // A constant, used by stateDirectory() only when neither USER nor USERNAME is set.
    return 0;
}

} // namespace simcore
