/*
 * Cuts a script into tokens in one pass from left to right, with a single index that every branch
 * moves forward. Quotes are recognised in one place, both for the ends of strings and for where a
 * bare word stops.
 */
#include "ps_tokens.h"

namespace simcore {

bool isQuote(QChar c)
{
    return c == QLatin1Char('\'') || (c.unicode() >= 0x2018 && c.unicode() <= 0x201B);
}

bool tokenize(const QString &script, QList<Token> &tokens)
{
    qsizetype i = 0;
    while (i < script.size()) {
        const QChar c = script.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('|')) {
            tokens.append({Token::Pipe, QStringLiteral("|")});
            ++i;
        } else if (c == QLatin1Char(';')) {
            tokens.append({Token::Semicolon, QStringLiteral(";")});
            ++i;
        } else if (c == QLatin1Char('{')) {
            tokens.append({Token::Open, QStringLiteral("{")});
            ++i;
        } else if (c == QLatin1Char('}')) {
            tokens.append({Token::Close, QStringLiteral("}")});
            ++i;
        } else if (isQuote(c)) {
            QString text;
            ++i;
            bool closed = false;
            while (i < script.size()) {
                const QChar d = script.at(i);
                if (isQuote(d)) {
                    // Two quotes in a row inside a string add the second one and go on: 'it''s'
                    // gives it's, while '' alone is an empty string.
                    if (i + 1 < script.size() && isQuote(script.at(i + 1))) {
                        text.append(script.at(i + 1));
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                text.append(d);
                ++i;
            }
            // Tokens found before the open string stay in the list, so the caller has to check the
            // result first.
            if (!closed)
                return false;
            tokens.append({Token::String, text});
        } else {
            QString text;
            // The branches above took spaces, quotes and |;{} already, so a word has at least one
            // character.
            while (i < script.size() && !script.at(i).isSpace() && !QStringLiteral("|;{}").contains(script.at(i)) &&
                   !isQuote(script.at(i)))
                text.append(script.at(i++));
            tokens.append({Token::Word, text});
        }
    }
    return true;
}

} // namespace simcore
