/*
 * Keeps platform state in plain members that a test sets beforehand or inspects afterwards. The
 * storage doubles check their fail flag before touching the map, so a refused call leaves the
 * stored data as it was. The device channel turns a preset answer into a result or an exception,
 * while the peripheral and the tray icon log calls beside the resulting state. The coroutines
 * await nothing themselves, and what they throw reaches the caller when it awaits the task.
 */
#include "support/doubles.h"

#include <stdexcept>

namespace qv {

using namespace preference_values;

std::optional<QString> MemoryPreferences::text(const QString &key) const
{
    // An absent key arrives here as an invalid QVariant, so the converter handles both absence and
    // a value of another type.
    return textOf(_values.value(key));
}

std::optional<bool> MemoryPreferences::boolean(const QString &key) const
{
    return booleanOf(_values.value(key));
}

std::optional<QStringList> MemoryPreferences::textList(const QString &key) const
{
    return listOf(_values.value(key));
}

bool MemoryPreferences::contains(const QString &key) const
{
    return _values.contains(key);
}

void MemoryPreferences::setText(const QString &key, const QString &value)
{
    if (failWrites)
        throw PreferencesError();
    _values.insert(key, value);
}

void MemoryPreferences::setBoolean(const QString &key, bool value)
{
    if (failWrites)
        throw PreferencesError();
    _values.insert(key, value);
}

void MemoryPreferences::setTextList(const QString &key, const QStringList &value)
{
    if (failWrites)
        throw PreferencesError();
    _values.insert(key, encodeList(value));
}

void MemoryPreferences::remove(const QString &key)
{
    if (failWrites)
        throw PreferencesError();
    _values.remove(key);
}

QCoro::Task<> MemoryPreferences::flush()
{
    if (failWrites)
        throw PreferencesError();
    co_return;
}

QCoro::Task<std::optional<QString>> MemorySecureStorage::read(QString key)
{
    if (failReads)
        throw SecureStorageError("secure storage: unavailable");
    const auto it = values.constFind(key);
    // Tells an absent key (nullopt) from one stored with an empty string.
    if (it == values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecureStorage::write(QString key, QString value)
{
    if (failWrites)
        throw SecureStorageError("secure storage: unavailable");
    // With mangleWrites, "abc" is stored as "abc~" and the write still succeeds, so only reading
    // it back shows the difference.
    values.insert(key, mangleWrites ? value + QStringLiteral("~") : value);
    co_return;
}

QCoro::Task<> MemorySecureStorage::remove(QString key)
{
    if (failRemoves)
        throw SecureStorageError("secure storage: unavailable");
    values.remove(key);
    co_return;
}

QCoro::Task<std::optional<bool>> FakeDeviceChannel::isTelevision()
{
    switch (answer) {
    case Answer::True:
        co_return true;
    case Answer::False:
        co_return false;
    case Answer::Nothing:
        co_return std::nullopt;
    case Answer::Fail:
        // Leaves the switch for the throw below, which the awaiting caller receives.
        break;
    }
    throw ChannelNotImplemented();
}

QCoro::Task<BleCapabilities> RecordingBlePeripheral::capabilities()
{
    ++capabilityQueries;
    co_return caps;
}

QCoro::Task<> RecordingBlePeripheral::startAdvertising(BleAdvertisement advertisement)
{
    if (refuseWith)
        throw BleError(*refuseWith);
    // The list takes its copy first, because the move below may empty the parameter.
    started << advertisement;
    advertising = std::move(advertisement);
    co_return;
}

QCoro::Task<> RecordingBlePeripheral::stopAdvertising()
{
    // Counts a stop even when nothing is being advertised.
    ++stops;
    advertising.reset();
    co_return;
}

void FakeTrayIcon::setPicture(const QIcon &p)
{
    calls << QStringLiteral("picture");
    picture = p;
    shown = true;
}

void FakeTrayIcon::setToolTip(const QString &text)
{
    calls << QStringLiteral("tooltip");
    toolTip = text;
}

void FakeTrayIcon::setMenu(QList<TrayMenuItem> items)
{
    calls << QStringLiteral("menu");
    menu = std::move(items);
}

void FakeTrayIcon::popUpMenu()
{
    calls << QStringLiteral("popup");
}

void FakeTrayIcon::destroy()
{
    calls << QStringLiteral("destroy");
    // Picture, tooltip and menu stay as they were, so a test can still look at them.
    shown = false;
}

QStringList FakeTrayIcon::menuLabels() const
{
    QStringList labels;
    for (const TrayMenuItem &item : menu)
        labels << (item.separator() ? QStringLiteral("—") : item.label);
    return labels;
}

bool FakeTrayIcon::choose(const QString &label)
{
    for (const TrayMenuItem &item : menu) {
        // An entry without an action is passed over, so with duplicate labels the first one that
        // can run wins.
        if (!item.separator() && item.label == label && item.action) {
            // A copy: the action may replace the menu.
            const auto action = item.action;
            action();
            // Must leave at once: the action may have replaced the list this loop walks.
            return true;
        }
    }
    return false;
}

} // namespace qv
