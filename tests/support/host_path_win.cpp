#include "support/host_path.h"

#include <QDir>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>

namespace qvtest {

QString devServerProgram()
{
    // The Linux program, as a Windows path (Wine's Z: drive is the Unix root).
    return qEnvironmentVariable("QV_DEVSERVER_EXE");
}

namespace {

void *wineFunction(const char *name)
{
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<void *>(GetProcAddress(kernel, name)) : nullptr;
}

} // namespace

bool underWine()
{
    return wineFunction("wine_get_unix_file_name") != nullptr;
}

QString devServerPath(const QString &path)
{
    // Under Wine, kernel32 tells the Unix path of a Windows one. On a real
    // Windows machine there is no such function and the path stays as it is.
    using Convert = char *(__stdcall *)(const wchar_t *);
    const auto convert = reinterpret_cast<Convert>(wineFunction("wine_get_unix_file_name"));
    if (!convert)
        return path;
    const std::wstring native = QDir::toNativeSeparators(QDir(path).absolutePath()).toStdWString();
    char *unix = convert(native.c_str());
    if (!unix)
        return path;
    const QString result = QString::fromUtf8(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

} // namespace qvtest
