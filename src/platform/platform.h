#pragma once

#include "platform/desktop_services.h"
#include "platform/device_channel.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"

#include <memory>

namespace qv {

// The platform services of the process. The app uses the real ones; a test
// installs its own before it creates what uses them.
struct Platform {
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<SecureStorage> secureStorage;
    std::shared_ptr<DeviceChannel> deviceChannel;
    std::shared_ptr<UrlLauncher> urlLauncher;
    std::shared_ptr<Clipboard> clipboard;
};

// The current services; created with the real implementations on first use.
Platform &platform();
// Replaces the services (any that is null gets the real implementation).
void installPlatform(Platform services);

inline Preferences &preferences()
{
    return *platform().preferences;
}

} // namespace qv
