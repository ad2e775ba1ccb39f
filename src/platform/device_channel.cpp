#include "platform/device_channel.h"

#include <stdexcept>

namespace qv {

QCoro::Task<std::optional<bool>> DesktopDeviceChannel::isTelevision()
{
    co_return std::nullopt;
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
        break;
    }
    throw std::runtime_error("quorvel/device: channel not implemented");
}

} // namespace qv
