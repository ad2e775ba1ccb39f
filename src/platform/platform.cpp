#include "platform/platform.h"

namespace qv {

namespace {

void fillDefaults(Platform &p)
{
    if (!p.preferences)
        p.preferences = std::make_shared<SettingsPreferences>();
    if (!p.secureStorage)
        p.secureStorage = std::make_shared<KeychainStorage>();
    if (!p.deviceChannel)
        p.deviceChannel = std::make_shared<DesktopDeviceChannel>();
    if (!p.urlLauncher)
        p.urlLauncher = std::make_shared<DesktopUrlLauncher>();
    if (!p.clipboard)
        p.clipboard = std::make_shared<SystemClipboard>();
}

Platform &current()
{
    static Platform value;
    return value;
}

} // namespace

Platform &platform()
{
    Platform &p = current();
    if (!p.preferences || !p.secureStorage || !p.deviceChannel || !p.urlLauncher || !p.clipboard)
        fillDefaults(p);
    return p;
}

void installPlatform(Platform services)
{
    fillDefaults(services);
    current() = std::move(services);
}

} // namespace qv
