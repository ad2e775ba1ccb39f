/*
 * Works out what a tariff costs, which device counts can be chosen, how long the current period
 * lasts and which form of the Russian word for day fits a number. Prices and device counts are
 * clamped before they are combined, and absent or unusable configuration fields give way to
 * defaults. The functions change no shared state, so they may be called in any order.
 */
#include "state/pricing.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Money and counts are kept far from the integer limits, so sums and
// products of them cannot overflow.
constexpr qint64 kLimit = 1'000'000'000'000; // 10^12

qint64 bounded(qint64 v)
{
    return std::clamp(v, -kLimit, kLimit);
}

std::optional<double> realField(const Json &object, const char *key)
{
    const Json *v = field(object, key);
    if (!v || !v->is_number())
        return std::nullopt;
    const double d = v->get<double>();
    // Must come before the clamp: NaN compares false with both limits, so std::clamp would hand it
    // back.
    if (!std::isfinite(d))
        return std::nullopt;
    return std::clamp(d, -double(kLimit), double(kLimit));
}

} // namespace

QString daysWord(long long n)
{
    // Remainders taken non-negative.
    const long long a = ((n % 10) + 10) % 10;
    const long long b = ((n % 100) + 100) % 100;
    // 21 takes the first form; 11 and 111 end in 1 too, but their last two digits send them to the
    // last one.
    if (a == 1 && b != 11)
        return QStringLiteral("день");
    if (a >= 2 && a <= 4 && (b < 12 || b > 14))
        return QStringLiteral("дня");
    return QStringLiteral("дней");
}

qint64 roundHalfAway(double value)
{
    // Converting NaN or a value beyond the range of qint64 is undefined, hence this test and the
    // clamp before the cast.
    if (!std::isfinite(value))
        return 0;
    // std::round rounds halves away from zero.
    return qint64(std::round(std::clamp(value, -double(kLimit), double(kLimit))));
}

qint64 payTotal(const Json &tariff, const PayTerms &terms)
{
    return payTotal(account::tariff(tariff), terms);
}

// With price 200, device price 50, base 2 and 5 devices, extra is 150 and total 350. A first-month
// price of 100 makes the result 250. A 20 % discount gives 280, so 250 stays; 50 % gives 175,
// which wins.
qint64 payTotal(const Tariff &tariff, const PayTerms &terms)
{
    const qint64 price = bounded(tariff.price);
    const qint64 devicePrice = bounded(tariff.devicePrice);
    const qint64 base = bounded(terms.base);
    const qint64 top = std::max(bounded(terms.maxDevices), base);
    const qint64 n = std::clamp(bounded(terms.devices), base, top);
    // Both factors are within 10^12, their product within 10^24 would not fit:
    // the device count is kept within 10^6 first (nobody buys more).
    const qint64 extra = devicePrice * std::clamp<qint64>(n - base, 0, 1'000'000);
    const qint64 total = price + extra;
    qint64 result = total;
    if (terms.firstMonthPrice && tariff.firstMonthOffer)
        result = std::min(bounded(*terms.firstMonthPrice) + extra, total);
    const qint64 pct = std::clamp<qint64>(terms.discountPercent, 0, 95);
    if (pct == 0)
        return result;
    qint64 discounted = total * (100 - pct) / 100;
    if (discounted < 10)
        discounted = 10;
    // The minimum of 10 cannot raise a price: a result of 5 stays 5.
    return std::min(discounted, result);
}

qint64 periodDays(const Account &account, const std::optional<PublicConfig> &config)
{
    const Subscription &sub = account.subscription;
    qint64 length = 30;
    if (sub.tariffDays) {
        length = *sub.tariffDays;
    } else if (sub.tariff == QStringLiteral("Пробный период")) {
        std::optional<qint64> trial = account.trialDays;
        if (!trial && config)
            trial = config->testDays;
        length = trial.value_or(3);
    }
    return std::max({length, sub.daysLeft, qint64(1)});
}

double DeviceBounds::clamp(double choice) const
{
    if (!std::isfinite(choice))
        return base;
    return std::clamp(choice, base, upper);
}

DeviceBounds deviceBounds(const std::optional<Json> &publicConfig)
{
    static const Json defaults = Json{{"base", 2}, {"max", 10}, {"month_price", 50}};
    const Json *rules = publicConfig ? field(*publicConfig, "devices") : nullptr;
    const Json &r = rules && rules->is_object() ? *rules : defaults;
    DeviceBounds b;
    b.base = realField(r, "base").value_or(2.0);
    // Keeps upper at or above base, which std::clamp in DeviceBounds::clamp requires.
    b.upper = std::max(b.base, realField(r, "max").value_or(b.base));
    b.baseDevices = roundHalfAway(b.base);
    b.maxDevices = roundHalfAway(b.upper);
    return b;
}

} // namespace qv
