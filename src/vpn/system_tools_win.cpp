/*
 * Builds a tool's full path from the folder Windows reports, with a fixed folder as the fallback.
 */
#include "vpn/system_tools.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace qv {

QString systemToolPath(const QString &name)
{
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // Zero means failure; a length of MAX_PATH or more is the size needed, with the buffer left
    // unfilled.
    if (length == 0 || length >= MAX_PATH)
        return QStringLiteral("C:\\Windows\\System32\\") + name + QStringLiteral(".exe");
    const QString system = QString::fromWCharArray(folder, int(length));
    // PowerShell lives in its own folder below the system folder.
    if (name == QLatin1String("powershell"))
        return system + QStringLiteral("\\WindowsPowerShell\\v1.0\\powershell.exe");
    return system + QLatin1Char('\\') + name + QStringLiteral(".exe");
}

} // namespace qv
