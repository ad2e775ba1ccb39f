// Any text as netsh's subinterface table: the reader returns counters or
// nothing and never crashes; a delta is always held to 0 … 2^40.
#include "vpn/netsh_counters.h"

#include <QString>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromLocal8Bit(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto counters = qv::parseNetshCounters(text);
    if (counters) {
        const qint64 in = qv::clampTrafficDelta(counters->first, 0);
        if (in < 0 || in > qv::kMaxTrafficDelta)
            std::abort();
    }
    const auto other = qv::parseNetshCounters(text, QStringLiteral("Ethernet 2"));
    (void)other;
    if (size >= 16) {
        qint64 a = 0, b = 0;
        memcpy(&a, data, 8);
        memcpy(&b, data + 8, 8);
        const qint64 d = qv::clampTrafficDelta(a, b);
        if (d < 0 || d > qv::kMaxTrafficDelta)
            std::abort();
    }
    return 0;
}
