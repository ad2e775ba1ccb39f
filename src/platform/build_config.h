#pragma once

#include <QString>

namespace qv {

// The backend origin (scheme, host, optional port) chosen at build time.
QString backendOrigin();
// Tests point the app at a local server; an empty text restores the build's value.
void setBackendOriginOverride(const QString &origin);
// The API root: the origin followed by "/api/app/v1".
QString apiBaseUrl();

} // namespace qv
