#pragma once

#include <memory>
#include <set>
#include <string>

#include "cloud/ads/AdColonyNetwork.h"

namespace qcs::ads {

class AdColonySdk;

// The one delegate AdColony calls: made by the first adapter that
// configures the network, kept for the life of the process, and passing
// each availability answer on to every registered adapter (a snapshot; an
// adapter removed meanwhile is skipped). Main thread.
class GlobalAdColonyDelegate : public AdColonyNetwork::Delegate {
public:
    // Null until the first adapter made it.
    static GlobalAdColonyDelegate* shared();
    static GlobalAdColonyDelegate& create();
    // Tests: the process as before any configuration.
    static void resetShared();

    void addDelegate(AdColonySdk* adapter) { m_delegates.insert(adapter); }
    void removeDelegate(AdColonySdk* adapter) { m_delegates.erase(adapter); }
    void onAdColonyAdAvailabilityChange(bool available, const std::string& zone) override;

private:
    std::set<AdColonySdk*> m_delegates;
};

}  // namespace qcs::ads
