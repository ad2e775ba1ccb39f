#pragma once

#include <QString>

namespace qv {

// The PowerShell script that ends the core started from installDir and
// removes the routes of the adapter: the path goes in as a single-quoted
// string, whatever characters it holds.
QString powershellCleanupScript(const QString &installDir, const QString &adapterName);

// Text as a single-quoted PowerShell string, quotes included.
QString powershellQuoted(const QString &text);

} // namespace qv
