#pragma once

#include <string>

#include "cloud/ads/AdColonyNetwork.h"
#include "cloud/ads/FanOut.h"

namespace qcs::ads {

class AdColonySdk;

// The one delegate AdColony calls: made by the first adapter that
// configures the network, kept for the life of the process, and passing
// each availability answer on to every registered adapter (a snapshot; an
// adapter removed meanwhile is skipped). Main thread.
class GlobalAdColonyDelegate final : public AdColonyNetwork::Delegate,
                               public FanOut<GlobalAdColonyDelegate, AdColonySdk> {
public:
    void removeDelegate(AdColonySdk* adapter) { eraseDelegate(adapter); }
    void onAdColonyAdAvailabilityChange(bool available, const std::string& zone) override;
};

}  // namespace qcs::ads
