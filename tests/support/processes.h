#pragma once

// The running processes of the machine, for tests that check what a program
// left behind (processes_other.cpp reads /proc, processes_win.cpp takes a
// Tool Help snapshot).

#include <QList>
#include <QString>

namespace qvtest {

// Processes whose executable is the given file (zombies excluded). The path
// is compared as the system spells it: canonical on Linux, case-insensitive
// with either separator on Windows.
QList<qint64> processesOf(const QString &executable);

} // namespace qvtest
