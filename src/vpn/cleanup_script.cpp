#include "vpn/cleanup_script.h"

#include <QDir>

namespace qv {

QString powershellQuoted(const QString &text)
{
    // Inside a single-quoted string PowerShell takes the typographic single
    // quotes (U+2018 to U+201B) for quotes as well; each of them is doubled
    // like the plain one.
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted.append(QLatin1Char('\''));
    for (const QChar c : text) {
        quoted.append(c);
        if (c == QLatin1Char('\'') || (c.unicode() >= 0x2018 && c.unicode() <= 0x201B))
            quoted.append(c);
    }
    quoted.append(QLatin1Char('\''));
    return quoted;
}

QString powershellCleanupScript(const QString &installDir, const QString &adapterName)
{
    // PowerShell compares the process path as text, so the directory is given
    // in Windows form with backslashes.
    QString dir = QDir::cleanPath(installDir);
    dir.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return QStringLiteral("Get-Process xray -ErrorAction SilentlyContinue | Where-Object { $_.Path -eq ") +
           powershellQuoted(dir + QStringLiteral("\\xray.exe")) +
           QStringLiteral(" } | Stop-Process -Force; Start-Sleep -Milliseconds 800; Remove-NetRoute -InterfaceAlias ") +
           powershellQuoted(adapterName) + QStringLiteral(" -Confirm:$false -ErrorAction SilentlyContinue");
}

} // namespace qv
