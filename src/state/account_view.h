#pragma once

// How the state reads the backend's answers: pure functions of the JSON,
// which never fail whatever the shape, and never copy more than they keep.
// What they give the screens is typed (state/account_data.h).

#include "base/json.h"
#include "state/account_data.h"

#include <QList>
#include <QString>
#include <optional>

namespace qv {

namespace account {

// The "subscription" map of an account answer; an empty map when there is
// no answer or it has none. Refers into `me`, not a copy.
const Json &subscription(const std::optional<Json> &me);
// Active only when "active" is the boolean true.
bool active(const Json &sub);
// Days left, truncated; 0 when absent.
qint64 daysLeft(const Json &sub);
// "personal_link", else "link"; a value of another type counts as absent.
std::optional<QString> personalLink(const Json &sub);

// The countries of a "/servers" answer: each entry that is a map, in order.
Json countries(const Json &servers);
// The display name of the server `id` among `countries`: "Автовыбор" for
// "auto", an unknown id or a country without a name.
QString serverName(const QList<Country> &countries, const QString &id);

// A value shown as text: a string as it is, anything else as compact JSON.
QString textOrJson(const Json &value);

// A backend number or text as it was sent ("141", "99.5"), for texts that
// show it so; "" for anything else.
QString numberText(const Json &value);

// The typed values of an account answer, a public configuration, a tariff
// and the countries of a "/servers" answer.
Account read(const Json &me);
PublicConfig config(const std::optional<Json> &publicConfig);
Tariff tariff(const Json &tariff);
QList<Country> countryList(const Json &countries);

} // namespace account

} // namespace qv
