#pragma once

// How AppState reads the backend's answers: pure functions of the JSON,
// which never fail whatever the shape, and never copy more than they keep.

#include "base/json.h"

#include <QString>
#include <optional>

namespace qv::account {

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
QString serverName(const Json &countries, const QString &id);

} // namespace qv::account
