#pragma once

// PowerShell's tokens as far as the stand-in understands them: words, pipes,
// semicolons, braces and single-quoted strings. Inside '…' a doubled quote
// stands for one, and the typographic single quotes U+2018…U+201B count as
// quotes too.

#include <QList>
#include <QString>

namespace simcore {

struct Token {
    enum Kind { Word, String, Pipe, Semicolon, Open, Close } kind;
    QString text;
};

bool isQuote(QChar c);

// Splits the script into tokens; false on an unterminated string.
bool tokenize(const QString &script, QList<Token> &tokens);

} // namespace simcore
