#pragma once

#include <string>

namespace channel {

// Told by the channel's ads manager when the ad of a placement was hidden.
class ChannelAdsManagerListener {
public:
    virtual ~ChannelAdsManagerListener() = default;

    virtual void onAdHidden(const std::string& placement) = 0;
};

}  // namespace channel
