#pragma once

#include <QString>

namespace qv {

// The program to start for a system tool ("netsh", "powershell"). On Windows
// its full path in the system folder, so an elevated app never runs a
// same-named program from its own or the current folder; elsewhere the bare
// name, which finds the stand-in tools on the search path.
QString systemToolPath(const QString &name);

} // namespace qv
