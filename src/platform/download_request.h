#pragma once

#include <QNetworkRequest>
#include <QUrl>

namespace qv {

// The request of a one-off download (a geo file, the personal link's
// configuration): it asks for the body as it is, without compression, so
// what arrives is the data itself and is checked against its announced
// length; readAnswer refuses a compressed answer to it. (A compressed body is
// taken apart by the client on the way in: a stream cut in the middle would
// come out as a shorter body that nothing shows to be cut.)
QNetworkRequest downloadRequest(const QUrl &url);

} // namespace qv
