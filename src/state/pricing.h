#pragma once

#include <QString>

namespace qv {

// The Russian word for "day" that goes after the number n: "день", "дня" or "дней".
QString daysWord(long long n);

} // namespace qv
