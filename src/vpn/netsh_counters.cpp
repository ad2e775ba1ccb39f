#include "vpn/netsh_counters.h"

#include <QStringList>
#include <algorithm>

namespace qv {

std::optional<std::pair<qint64, qint64>> parseNetshCounters(const QString &text, const QString &adapterName)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // simplified() trims (the carriage return too) and turns every run of
        // white space into one space.
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (fields.size() < 5)
            continue;
        if (fields.mid(4).join(QLatin1Char(' ')) != adapterName)
            continue;
        bool inOk = false;
        bool outOk = false;
        const qint64 bytesIn = fields.at(2).toLongLong(&inOk, 10);
        const qint64 bytesOut = fields.at(3).toLongLong(&outOk, 10);
        if (inOk && outOk)
            return std::make_pair(bytesIn, bytesOut);
    }
    return std::nullopt;
}

qint64 clampTrafficDelta(qint64 current, qint64 previous)
{
    if (current <= previous)
        return 0;
    // Unsigned arithmetic: the true difference of any two 64-bit values fits.
    const quint64 delta = quint64(current) - quint64(previous);
    return qint64(std::min<quint64>(delta, quint64(kMaxTrafficDelta)));
}

} // namespace qv
