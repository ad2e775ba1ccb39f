#pragma once

// Where the stand-in service runs from. It is a Linux program: the Linux
// tests start the one the build made; the Windows tests, run under Wine, start
// the Linux one named by QV_DEVSERVER_EXE, and hand it paths in its own
// (Unix) form.

#include <QString>

namespace qvtest {

// The stand-in service's executable, or empty when there is none.
QString devServerProgram();
// A file path of this process as the stand-in service sees it.
QString devServerPath(const QString &path);

// True when this is a Windows program running under Wine: starting a process
// there takes a good part of a second (more on a busy machine), so checks of
// how long a start takes do not hold there.
bool underWine();

} // namespace qvtest
