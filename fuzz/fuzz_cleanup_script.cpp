// Any install folder in the core's clean-up script: the stand-in PowerShell's
// tokenizer (which follows PowerShell's single-quote rules) reads the
// script back, and the process path comes back whole, as one string, with
// the rest of the script unchanged around it.
#include "ps_tokens.h"
#include "vpn/cleanup_script.h"

#include <QDir>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString folder = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (folder.isEmpty())
        return 0;
    const QString script = qv::powershellCleanupScript(folder, QStringLiteral("Quorvel"));

    QList<simcore::Token> tokens;
    if (!simcore::tokenize(script, tokens))
        std::abort();
    QString expected = QDir::cleanPath(folder);
    expected.replace(QLatin1Char('/'), QLatin1Char('\\'));
    expected += QStringLiteral("\\xray.exe");

    // Get-Process xray -ErrorAction SilentlyContinue | Where-Object { $_.Path -eq 'PATH' } | Stop-Process ...
    if (tokens.size() < 12 || tokens.at(6).kind != simcore::Token::Open || tokens.at(8).text != QLatin1String("-eq"))
        std::abort();
    if (tokens.at(9).kind != simcore::Token::String || tokens.at(9).text != expected)
        std::abort();
    if (tokens.at(10).kind != simcore::Token::Close)
        std::abort();
    // The adapter's alias is the last string of the script.
    int strings = 0;
    for (const simcore::Token &t : tokens)
        strings += t.kind == simcore::Token::String;
    if (strings != 2)
        std::abort();
    return 0;
}
