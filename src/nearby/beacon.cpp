/*
 * Advertises a six-digit code over Bluetooth LE through the platform's peripheral, and stops doing
 * so. A start asks for the capabilities, clears the earlier advertisement and then sends the code
 * in the form the device supports. Starts and stops share a generation counter, by which a start
 * overtaken while it waits for the capabilities gives up.
 */
#include "nearby/beacon.h"

#include "platform/platform.h"

#include "platform/ble_peripheral.h"

#include <QDebug>
#include <QRegularExpression>
#include <exception>
#include <optional>

namespace qv {

namespace {

// Six ASCII digits and nothing else: \z, unlike $, does not let a final line feed through.
const QRegularExpression _six(QStringLiteral("\\A\\d{6}\\z"));

// Bumped by every start and stop: a start that learns its capabilities after
// a later call no longer advertises.
quint64 _generation = 0;

// Rethrows the error to sort it by type. It must not be null, which the caller checks.
QString failureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BleError &e) {
        return e.message;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("неизвестная ошибка");
}

} // namespace

QString nearbyUuid(const QString &code)
{
    // Six digits complete the last group of twelve: 123456 gives 000000123456.
    return QStringLiteral("5156c0de-0000-4000-8000-000000") + code;
}

QByteArray nearbyPayload(const QString &code)
{
    const QString text = QStringLiteral("QV") + code;
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text)
        bytes.append(char(c.unicode() & 0xFF));
    return bytes;
}

QCoro::Task<> advertiseCode(QString code)
{
    // A rejected code leaves the counter alone, so it disturbs neither a running advertisement nor
    // a pending start.
    if (!_six.match(code).hasMatch())
        co_return;
    const quint64 generation = ++_generation;
    BlePeripheral &peripheral = blePeripheral();
    std::exception_ptr failure;
    try {
        const BleCapabilities caps = co_await peripheral.capabilities();
        // If a second call raised the counter from 1 to 2 during the wait, the first still holds 1
        // and leaves here, without a debug line.
        if (!caps.canAdvertise || generation != _generation)
            co_return;
        // A failed stop does not keep the new advertisement from being tried.
        try {
            co_await peripheral.stopAdvertising();
        } catch (...) {
        }
        BleAdvertisement ad;
        if (caps.useManufacturerData) {
            ad.manufacturerData = BleManufacturerData{nearbyCompanyId, nearbyPayload(code)};
        } else {
            ad.serviceUuids << nearbyUuid(code);
            ad.localName = QStringLiteral("QV-") + code;
        }
        auto starting = peripheral.startAdvertising(std::move(ad));
        co_await std::move(starting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qDebug().noquote() << QStringLiteral("nearby: объявление не запустилось: ") + failureText(failure);
}

QCoro::Task<> stopAdvertisingCode()
{
    // Raised before the wait, so a start still asking for capabilities cannot advertise after this
    // stop.
    ++_generation;
    try {
        co_await blePeripheral().stopAdvertising();
    } catch (...) {
    }
}

} // namespace qv
