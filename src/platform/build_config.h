#pragma once

#include <QString>

namespace qv {

// The backend origin (scheme, host, optional port) chosen at build time.
QString backendOrigin();
// The API root: the origin followed by "/api/app/v1".
QString apiBaseUrl();

} // namespace qv
