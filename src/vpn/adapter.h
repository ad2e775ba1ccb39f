#pragma once

namespace qv {

// The name of the tunnel adapter: the core configuration's TUN inbound
// creates it under this name, and the engine finds its byte counters and
// removes its routes by it.
inline constexpr char kTunnelAdapterName[] = "Quorvel";

} // namespace qv
