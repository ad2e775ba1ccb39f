#pragma once

#include <QCoroTask>
#include <QString>

namespace qv {

// Makes the core's geo data files current in the support directory's "geo"
// folder and returns that folder's path.
QCoro::Task<QString> ensureGeoAssets();

} // namespace qv
