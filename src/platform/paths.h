#pragma once

#include <QString>

namespace qv {

// The directory that holds the running executable (the core and its files lie beside it).
QString installDirectory();
// The per-user application-support directory (created on demand by its users).
QString supportDirectory();

// Tests and the stand-in set-up point these elsewhere; an empty text restores the default.
void setInstallDirectoryOverride(const QString &path);
void setSupportDirectoryOverride(const QString &path);

} // namespace qv
