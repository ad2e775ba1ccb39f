/*
 * Splits a country text into its leading symbol and the remaining name, substituting a default for
 * whichever part is absent.
 */
#include "ui/widgets/country.h"

#include "ui/widgets/text_layout.h"

namespace qv {

std::pair<QString, QString> splitCountry(const QVariant &value)
{
    const QString fallbackFlag = QStringLiteral("🌐");
    const QString fallbackName = QStringLiteral("Сервер");
    const QString text = (value.isValid() && !value.isNull()) ? value.toString().trimmed() : QString();
    if (text.isEmpty() || text == QLatin1String("null"))
        return {fallbackFlag, fallbackName};
    const qsizetype len = firstGraphemeLength(text);
    const QString first = text.left(len);
    const char32_t lead = first.toUcs4().value(0);
    // Text that starts with a letter has no flag, so "Германия" gives "🌐" and the whole text.
    if (QChar::isLetter(lead))
        return {fallbackFlag, text};
    const QString rest = text.mid(len).trimmed();
    return {first, rest.isEmpty() ? fallbackName : rest};
}

} // namespace qv
