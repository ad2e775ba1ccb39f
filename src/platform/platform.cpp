/*
 * Gives the process its platform services through serviceOr, which returns the environment's
 * object if there is one and otherwise a real one. The choice is made again on each call.
 */
#include "platform/platform.h"

namespace qv {

namespace {

// The environment's service, or the real one of the process.
template <typename Service, typename Real> Service &serviceOr(const std::shared_ptr<Service> &chosen)
{
    if (chosen)
        return *chosen;
    // One static exists per Service and Real pair, and it is built only when a call finds no
    // chosen service.
    static const std::shared_ptr<Service> real = std::make_shared<Real>();
    return *real;
}

} // namespace

Preferences &preferences()
{
    return serviceOr<Preferences, SettingsPreferences>(environment().services.preferences);
}

SecureStorage &secureStorage()
{
    return serviceOr<SecureStorage, KeychainStorage>(environment().services.secureStorage);
}

DeviceChannel &deviceChannel()
{
    return serviceOr<DeviceChannel, DesktopDeviceChannel>(environment().services.deviceChannel);
}

UrlLauncher &urlLauncher()
{
    return serviceOr<UrlLauncher, DesktopUrlLauncher>(environment().services.urlLauncher);
}

Clipboard &clipboard()
{
    return serviceOr<Clipboard, SystemClipboard>(environment().services.clipboard);
}

BlePeripheral &blePeripheral()
{
    return serviceOr<BlePeripheral, QtBlePeripheral>(environment().services.blePeripheral);
}

} // namespace qv
