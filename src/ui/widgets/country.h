#pragma once

// The flag and the name of a country text.

#include <QString>
#include <QVariant>
#include <utility>

namespace qv {

// The flag symbol and the name of a country text ("🇩🇪 Германия" gives
// "🇩🇪" and "Германия"); "🌐" and "Сервер" fill in what is missing.
std::pair<QString, QString> splitCountry(const QVariant &value);

} // namespace qv
