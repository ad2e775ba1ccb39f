#pragma once

#include <QString>

namespace qv {

// The directory that holds the running executable (the core and its files lie beside it).
QString installDirectory();
// The per-user application-support directory (created on demand by its users).
QString supportDirectory();

} // namespace qv
