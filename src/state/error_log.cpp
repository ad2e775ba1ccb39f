/*
 * Turns exceptions into short texts and keeps them as a list in the preferences. An error enters
 * through one of two hooks, which print it and, once install has run, hand it to add. There it
 * becomes text, loses its links, is cut to length, gets a time stamp and joins the end of the
 * list. Storing, reading and clearing swallow their exceptions, so a failing store cannot raise a
 * second error while the first is handled.
 */
#include "state/error_log.h"

#include "base/errors.h"
#include "platform/platform.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QtDebug>
#include <stdexcept>

namespace qv {

namespace {

bool g_installed = false;
const QString kKey = QStringLiteral("error_log");

const QRegularExpression &linkPattern()
{
    // Case-sensitive; \S with Unicode properties so any kind of white space ends a link.
    static const QRegularExpression re(QStringLiteral(R"((https?|vless|vmess|trojan|ss)://\S+)"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

} // namespace

void ErrorLog::install()
{
    g_installed = true;
    setErrorSink(&ErrorLog::uncaught);
}

bool ErrorLog::installed()
{
    return g_installed;
}

QString ErrorLog::textOf(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so an empty one is answered before
    // the try.
    if (!error)
        return QStringLiteral("Неизвестная ошибка");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // Our own error types keep their Russian message in what().
        return QString::fromUtf8(e.what());
    } catch (const QString &text) {
        return text;
    } catch (const char *text) {
        return QString::fromUtf8(text);
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка");
    }
}

QString ErrorLog::clean(const std::exception_ptr &error)
{
    return clean(textOf(error));
}

QString ErrorLog::clean(const QString &errorText)
{
    QString text = errorText;
    // Links go before the length is measured: a 290-character link followed by 50 characters of
    // text shrinks to 58 and is kept whole.
    text.replace(linkPattern(), QStringLiteral("<ссылка>"));
    if (text.size() > maxLength) {
        // Counted in UTF-16 units, without the ellipsis: 301 units become 300 plus the ellipsis,
        // or 299 plus it when the 300th is the first half of a pair.
        qsizetype cut = maxLength;
        // Never split a surrogate pair: the entry must stay valid text.
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text = text.left(cut) + QChar(0x2026);
    }
    return text;
}

void ErrorLog::add(const std::exception_ptr &error) noexcept
{
    try {
        add(textOf(error));
    } catch (...) {
    }
}

void ErrorLog::add(const QString &errorText) noexcept
{
    try {
        Preferences &prefs = preferences();
        QStringList list = prefs.textList(kKey).value_or(QStringList());
        const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        list << stamp + QLatin1Char(' ') + clean(errorText);
        // The oldest entries are at the front. A loop, not a single removal, also shortens a
        // stored list that is already over the limit.
        while (list.size() > maxEntries)
            list.removeFirst();
        prefs.setTextList(kKey, list);
    } catch (...) {
        // A failing store loses the entry; the log never raises.
    }
}

QStringList ErrorLog::recent()
{
    try {
        return preferences().textList(kKey).value_or(QStringList());
    } catch (...) {
        return {};
    }
}

QString ErrorLog::withReport(const QString &text, const QStringList &lines)
{
    if (lines.isEmpty())
        return text;
    return text + QStringLiteral("\n\nОтчёт об ошибках программы (") + QString::number(lines.size()) +
           QStringLiteral("):\n") + lines.join(QLatin1Char('\n'));
}

void ErrorLog::clear()
{
    try {
        preferences().remove(kKey);
    } catch (...) {
    }
}

void ErrorLog::uncaught(const std::exception_ptr &error) noexcept
{
    try {
        qWarning().noquote() << QStringLiteral("Необработанная ошибка: ") + clean(error);
    } catch (...) {
    }
    // Before install the error is only printed and the preferences stay untouched.
    if (g_installed)
        add(error);
}

void ErrorLog::toolkitError(const std::exception_ptr &error) noexcept
{
    try {
        qWarning().noquote() << textOf(error);
    } catch (...) {
    }
    if (g_installed)
        add(error);
}

} // namespace qv
