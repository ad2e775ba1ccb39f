/*
 * Answers the television question at once with nothing, instead of throwing ChannelNotImplemented.
 */
#include "platform/device_channel.h"

#include <stdexcept>

namespace qv {

QCoro::Task<std::optional<bool>> DesktopDeviceChannel::isTelevision()
{
    co_return std::nullopt;
}

} // namespace qv
