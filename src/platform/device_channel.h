#pragma once

#include <QCoroTask>
#include <optional>

namespace qv {

// The host's call channel "quorvel/device". Its one method, "isTelevision",
// answers a boolean or nothing; a host without the channel throws.
class DeviceChannel {
public:
    static constexpr const char *name = "quorvel/device";
    virtual ~DeviceChannel() = default;
    virtual QCoro::Task<std::optional<bool>> isTelevision() = 0;
};

// The desktop host has no such channel of its own and answers nothing.
class DesktopDeviceChannel final : public DeviceChannel {
public:
    QCoro::Task<std::optional<bool>> isTelevision() override;
};

} // namespace qv
