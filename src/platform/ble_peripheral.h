#pragma once

// The Bluetooth LE peripheral role: what the local adapter can advertise, and
// one advertisement at a time. The app uses the Qt Bluetooth implementation;
// tests install a recording double.

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <stdexcept>

class QLowEnergyController;

namespace qv {

// A refusal of the peripheral; its text says why.
class BleError : public std::runtime_error {
public:
    explicit BleError(const QString &text)
        : std::runtime_error(text.toStdString())
        , message(text)
    {
    }
    QString message;
};

struct BleCapabilities {
    bool canAdvertise = false;        // the peripheral role is usable at all
    bool useManufacturerData = false; // advertise manufacturer data rather than a service UUID
};

struct BleManufacturerData {
    quint16 companyId = 0;
    QByteArray bytes;
    bool operator==(const BleManufacturerData &) const = default;
};

struct BleAdvertisement {
    QStringList serviceUuids;
    std::optional<QString> localName;
    std::optional<BleManufacturerData> manufacturerData;
    bool operator==(const BleAdvertisement &) const = default;
};

class BlePeripheral {
public:
    virtual ~BlePeripheral() = default;
    virtual QCoro::Task<BleCapabilities> capabilities() = 0;
    // Throws BleError when the advertisement is refused.
    virtual QCoro::Task<> startAdvertising(BleAdvertisement advertisement) = 0;
    virtual QCoro::Task<> stopAdvertising() = 0;
};

// Qt Bluetooth's peripheral role on the default local adapter. Qt 6.4 has no
// peripheral role on Windows, so there the capabilities say it cannot advertise.
class QtBlePeripheral final : public BlePeripheral {
public:
    QtBlePeripheral();
    ~QtBlePeripheral() override;
    QCoro::Task<BleCapabilities> capabilities() override;
    QCoro::Task<> startAdvertising(BleAdvertisement advertisement) override;
    QCoro::Task<> stopAdvertising() override;

private:
    QLowEnergyController *_controller = nullptr;
};

} // namespace qv
