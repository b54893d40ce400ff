#include "cloud/ads/GlobalAdColonyDelegate.h"

#include <vector>

#include "cloud/ads/AdColonySdk.h"

namespace qcs::ads {

namespace {

std::unique_ptr<GlobalAdColonyDelegate>& instance() {
    static std::unique_ptr<GlobalAdColonyDelegate> shared;
    return shared;
}

}  // namespace

GlobalAdColonyDelegate* GlobalAdColonyDelegate::shared() {
    return instance().get();
}

GlobalAdColonyDelegate& GlobalAdColonyDelegate::create() {
    if (!instance()) instance() = std::make_unique<GlobalAdColonyDelegate>();
    return *instance();
}

void GlobalAdColonyDelegate::resetShared() {
    instance().reset();
}

void GlobalAdColonyDelegate::onAdColonyAdAvailabilityChange(bool available, const std::string& zone) {
    const std::vector<AdColonySdk*> snapshot(m_delegates.begin(), m_delegates.end());
    for (AdColonySdk* adapter : snapshot)
        if (m_delegates.count(adapter)) adapter->onAvailabilityChange(available, zone);
}

}  // namespace qcs::ads
