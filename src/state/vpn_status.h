#pragma once

namespace qv {

// Where the tunnel is, as every view that follows it sees it.
enum class VpnStatus { off, connecting, on, error };
// The one remedy a failed connect offers.
enum class VpnFix { retry, renew, country };

} // namespace qv
