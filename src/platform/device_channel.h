#pragma once

#include <QCoroTask>
#include <optional>
#include <stdexcept>

namespace qv {

// The host does not implement the channel.
class ChannelNotImplemented : public std::runtime_error {
public:
    ChannelNotImplemented()
        : std::runtime_error("quorvel/device: channel not implemented")
    {
    }
};

// The host's call channel "quorvel/device". Its one method, "isTelevision",
// answers a boolean or nothing; a host without the channel throws
// ChannelNotImplemented.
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
