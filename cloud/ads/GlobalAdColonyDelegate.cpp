/*
 * Passes AdColony's availability answer for a zone on to the registered adapters, through FanOut's
 * snapshot loop.
 */
#include "cloud/ads/GlobalAdColonyDelegate.h"

#include "cloud/ads/AdColonySdk.h"

namespace qcs::ads {

void GlobalAdColonyDelegate::onAdColonyAdAvailabilityChange(bool available, const std::string& zone) {
    forEach([available, &zone](AdColonySdk* adapter) { adapter->onAvailabilityChange(available, zone); });
}

}  // namespace qcs::ads
