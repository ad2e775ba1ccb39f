#pragma once

#include "base/json.h"
#include "state/account_view.h"

#include <QString>
#include <optional>

namespace qv {

// The Russian word for "day" that goes after the number n: "день", "дня" or "дней".
QString daysWord(long long n);

// What a price depends on besides the tariff: the device choice and its
// bounds, and the account's own offers.
struct PayTerms {
    qint64 base = 2;                       // devices every tariff includes
    qint64 devices = 2;                    // the chosen number of devices
    qint64 discountPercent = 0;            // the account's discount
    std::optional<qint64> firstMonthPrice; // the account's first-month price, if offered
    qint64 maxDevices = 10;                // the largest number that can be bought
};

// The price in whole roubles of `tariff` (a map of the public configuration's
// "tariffs") on `terms`: the tariff's price plus the extra devices; for "1m"
// the first-month price instead of the tariff's when that is less; a discount
// (capped at 95 %, never below 10 roubles) on the full total when that is
// less still.
qint64 payTotal(const Tariff &tariff, const PayTerms &terms);
qint64 payTotal(const Json &tariff, const PayTerms &terms);

// The device rules of a public configuration.
DeviceBounds deviceBounds(const std::optional<Json> &publicConfig);

// The length of the current period in days, at least 1: the paid period's
// length, the trial's on the trial (the account's, else the configuration's,
// else 3), else 30; never less than the days left.
qint64 periodDays(const Account &account, const std::optional<PublicConfig> &config);

// Rounds to the nearest integer, halves away from zero, within ±10^12.
qint64 roundHalfAway(double value);

} // namespace qv
