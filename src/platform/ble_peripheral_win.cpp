#include "platform/ble_peripheral.h"

// Windows: Qt 6.4 has no peripheral role there (and the Windows build does
// not link Qt Bluetooth), so the adapter is reported as unable to advertise
// and an advertisement is refused.

namespace qv {

QtBlePeripheral::QtBlePeripheral() = default;

QtBlePeripheral::~QtBlePeripheral() = default;

QCoro::Task<BleCapabilities> QtBlePeripheral::capabilities()
{
    co_return BleCapabilities{};
}

QCoro::Task<> QtBlePeripheral::startAdvertising(BleAdvertisement advertisement)
{
    Q_UNUSED(advertisement);
    throw BleError(QStringLiteral("нет роли периферии"));
    co_return;
}

QCoro::Task<> QtBlePeripheral::stopAdvertising()
{
    co_return;
}

} // namespace qv
