#pragma once

#include "vpn/adapter.h"

#include <QString>
#include <QtGlobal>
#include <optional>
#include <utility>

namespace qv {

// The largest traffic delta one sample may report: 2^40 bytes.
inline constexpr qint64 kMaxTrafficDelta = qint64(1) << 40;

// Reads the adapter's cumulative (bytes in, bytes out) from the text that
// "netsh interface ipv4 show subinterfaces" prints: the first line whose
// name column (everything from the fifth field on) is exactly the adapter's
// name and whose third and fourth fields are decimal integers. None when no
// line qualifies.
std::optional<std::pair<qint64, qint64>>
parseNetshCounters(const QString &text, const QString &adapterName = QString::fromLatin1(kTunnelAdapterName));

// current − previous, held to 0 … 2^40 (counters that fell give 0).
qint64 clampTrafficDelta(qint64 current, qint64 previous);

} // namespace qv
