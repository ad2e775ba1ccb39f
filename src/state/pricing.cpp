#include "state/pricing.h"

namespace qv {

QString daysWord(long long n)
{
    // Remainders taken non-negative.
    const long long a = ((n % 10) + 10) % 10;
    const long long b = ((n % 100) + 100) % 100;
    if (a == 1 && b != 11)
        return QStringLiteral("день");
    if (a >= 2 && a <= 4 && (b < 12 || b > 14))
        return QStringLiteral("дня");
    return QStringLiteral("дней");
}

} // namespace qv
