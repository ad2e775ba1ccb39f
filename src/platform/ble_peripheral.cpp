#include "platform/ble_peripheral.h"

#include <QBluetoothLocalDevice>
#include <QBluetoothUuid>
#include <QLowEnergyAdvertisingData>
#include <QLowEnergyAdvertisingParameters>
#include <QLowEnergyController>

namespace qv {

// ------------------------------------------------------------------ Qt role

QtBlePeripheral::QtBlePeripheral() = default;

QtBlePeripheral::~QtBlePeripheral()
{
    delete _controller;
}

QCoro::Task<BleCapabilities> QtBlePeripheral::capabilities()
{
    // Windows has its own file (ble_peripheral_win.cpp): no peripheral role there.
    BleCapabilities caps;
    QBluetoothLocalDevice local;
    caps.canAdvertise = local.isValid() && local.hostMode() != QBluetoothLocalDevice::HostPoweredOff;
#if defined(Q_OS_DARWIN)
    // Core Bluetooth advertises only service UUIDs and a local name.
    caps.useManufacturerData = false;
#else
    // BlueZ and Android carry manufacturer data, which fits the packet with room to spare.
    caps.useManufacturerData = true;
#endif
    co_return caps;
}

QCoro::Task<> QtBlePeripheral::startAdvertising(BleAdvertisement advertisement)
{
    if (!_controller)
        _controller = QLowEnergyController::createPeripheral();
    if (!_controller)
        throw BleError(QStringLiteral("нет роли периферии"));

    // The service UUID goes into the advertisement; the name, which would not
    // fit beside a 128-bit UUID, into the scan response.
    QLowEnergyAdvertisingData data;
    QLowEnergyAdvertisingData scanResponse;
    data.setDiscoverability(QLowEnergyAdvertisingData::DiscoverabilityGeneral);
    QList<QBluetoothUuid> uuids;
    for (const QString &u : advertisement.serviceUuids)
        uuids << QBluetoothUuid(u);
    if (!uuids.isEmpty())
        data.setServices(uuids);
    if (advertisement.localName)
        scanResponse.setLocalName(*advertisement.localName);
    if (advertisement.manufacturerData)
        data.setManufacturerData(advertisement.manufacturerData->companyId, advertisement.manufacturerData->bytes);

    _controller->startAdvertising(QLowEnergyAdvertisingParameters(), data, scanResponse);
    if (_controller->error() != QLowEnergyController::NoError)
        throw BleError(_controller->errorString());
    co_return;
}

QCoro::Task<> QtBlePeripheral::stopAdvertising()
{
    if (_controller && _controller->state() == QLowEnergyController::AdvertisingState)
        _controller->stopAdvertising();
    co_return;
}

// ---------------------------------------------------------------- recording

} // namespace qv
