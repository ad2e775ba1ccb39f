/*
 * Walks a snapshot of process ids and opens each one to compare its full image path, since a
 * snapshot entry carries only the file name. A failed snapshot gives an empty list, just like no
 * match.
 */
#include "support/processes.h"

#include <QDir>
#include <QFileInfo>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: the snapshot header needs its types.
#include <tlhelp32.h>

namespace qvtest {

QList<qint64> processesOf(const QString &executable)
{
    QList<qint64> result;
    // With its drive: a path from the build may start at the root alone.
    const QString wanted = QDir::toNativeSeparators(QFileInfo(executable).absoluteFilePath());
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return result;
    PROCESSENTRY32W entry;
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process)
            continue;
        wchar_t buffer[32768];
        // Capacity going in, path length coming out, so it is set afresh for each process.
        DWORD size = DWORD(std::size(buffer));
        DWORD code = 0;
        // An exited process can still be opened while someone holds a handle to it; its exit code
        // tells it apart.
        const bool alive = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
        if (alive && QueryFullProcessImageNameW(process, 0, buffer, &size) &&
            QString::fromWCharArray(buffer, int(size)).compare(wanted, Qt::CaseInsensitive) == 0)
            result.append(qint64(entry.th32ProcessID));
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return result;
}

} // namespace qvtest
