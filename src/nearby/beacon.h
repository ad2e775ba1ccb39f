#pragma once

// The television's sign-in code, advertised over Bluetooth LE so that a
// signed-in phone nearby finds it without typing.

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace qv {

// Starts advertising `code` (exactly six digits; anything else is ignored),
// replacing an earlier advertisement. Never throws: a refused start writes a
// debug line and leaves the device without a beacon.
QCoro::Task<> advertiseCode(QString code);
// Stops any advertising; never throws.
QCoro::Task<> stopAdvertisingCode();

// "5156c0de-0000-4000-8000-000000" followed by the code.
QString nearbyUuid(const QString &code);
// "QV" followed by the code, one byte per character.
QByteArray nearbyPayload(const QString &code);

// The company identifier of the manufacturer-data form.
inline constexpr quint16 nearbyCompanyId = 0xFFFF;

} // namespace qv
