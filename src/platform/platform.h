#pragma once

#include "base/environment.h"
#include "platform/ble_peripheral.h"
#include "platform/desktop_services.h"
#include "platform/device_channel.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"

namespace qv {

// The platform services of the process: the ones the environment names, or
// the real implementations, made on first use.
Preferences &preferences();
SecureStorage &secureStorage();
DeviceChannel &deviceChannel();
UrlLauncher &urlLauncher();
Clipboard &clipboard();
BlePeripheral &blePeripheral();

} // namespace qv
