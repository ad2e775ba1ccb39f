#pragma once

// Test doubles of the platform services: in memory, recording, or failing
// on demand. The app never links them.

#include "platform/ble_peripheral.h"
#include "platform/desktop_services.h"
#include "platform/device_channel.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"
#include "platform/tray_icon.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QUrl>
#include <QVariant>
#include <optional>

namespace qv {

// In memory, for tests: can be told to fail its writes.
class MemoryPreferences final : public Preferences {
public:
    std::optional<QString> text(const QString &key) const override;
    std::optional<bool> boolean(const QString &key) const override;
    std::optional<QStringList> textList(const QString &key) const override;
    bool contains(const QString &key) const override;
    void setText(const QString &key, const QString &value) override;
    void setBoolean(const QString &key, bool value) override;
    void setTextList(const QString &key, const QStringList &value) override;
    void remove(const QString &key) override;
    QCoro::Task<> flush() override;

    // Raw access for tests: put any value, of any type, under a key.
    void setRaw(const QString &key, const QVariant &value) { _values.insert(key, value); }
    QVariant raw(const QString &key) const { return _values.value(key); }

    bool failWrites = false;

private:
    QHash<QString, QVariant> _values;
};

// In memory, for tests: can fail every call, or read back something else
// than was written (a storage that silently mangles values).
class MemorySecureStorage final : public SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    bool failReads = false;
    bool failWrites = false;
    bool failRemoves = false;
    bool mangleWrites = false;
    QHash<QString, QString> values;
};

// For tests: answers what it is told, or fails.
class FakeDeviceChannel final : public DeviceChannel {
public:
    enum class Answer { True, False, Nothing, Fail };
    explicit FakeDeviceChannel(Answer answer = Answer::Nothing)
        : answer(answer)
    {
    }
    QCoro::Task<std::optional<bool>> isTelevision() override;
    Answer answer;
};

// Records the addresses instead of opening them.
class RecordingUrlLauncher final : public UrlLauncher {
public:
    bool open(const QUrl &url) override
    {
        opened << url;
        return succeed;
    }
    QList<QUrl> opened;
    bool succeed = true;
};

class MemoryClipboard final : public Clipboard {
public:
    QString text() const override { return value; }
    void setText(const QString &text) override { value = text; }
    QString value;
};

// Records what would be advertised. `advertising` is the advertisement on the
// air now; `started` lists every accepted start in order.
class RecordingBlePeripheral final : public BlePeripheral {
public:
    QCoro::Task<BleCapabilities> capabilities() override;
    QCoro::Task<> startAdvertising(BleAdvertisement advertisement) override;
    QCoro::Task<> stopAdvertising() override;

    BleCapabilities caps{true, false};
    std::optional<QString> refuseWith; // a start throws BleError with this text
    std::optional<BleAdvertisement> advertising;
    QList<BleAdvertisement> started;
    int stops = 0;
    int capabilityQueries = 0;
};

// A notification area in memory: keeps what was set, counts the updates,
// and lets a test press the icon or choose a menu entry.
class FakeTrayIcon final : public TrayIcon {
public:
    bool available() const override { return hasArea; }
    QList<int> pictureSizes() const override { return sizes; }
    void setPicture(const QIcon &p) override;
    void setToolTip(const QString &text) override;
    void setMenu(QList<TrayMenuItem> items) override;
    void popUpMenu() override;
    void destroy() override;

    // The labels of the menu, "—" for a separator.
    QStringList menuLabels() const;
    // Runs the action of the entry labelled `label`; false when there is none.
    bool choose(const QString &label);
    void press(Qt::MouseButton button) { emit pressed(button); }
    // Every call in order ("picture", "tooltip", "menu", "popup", "destroy").
    int count(const QString &call) const { return int(calls.count(call)); }

    bool hasArea = true;
    QList<int> sizes{16, 24, 32};
    QIcon picture;
    QString toolTip;
    QList<TrayMenuItem> menu;
    bool shown = false; // in the area: a picture set and not destroyed
    QStringList calls;
};

} // namespace qv
