/*
 * Plays the part of an ad network: calls are recorded, and unless scripted is set, the outcomes
 * found through AdNetworkScript are reported to the delegates later, through its after function.
 * With scripted set, no events are scheduled here.
 */
#include "cloud/ads/AdColonyNetwork.h"

#include "cloud/ads/AdNetworkScript.h"
#include "engine/pf/MainThread.h"

namespace qcs::ads {

AdColonyNetwork& AdColonyNetwork::shared() {
    static AdColonyNetwork network;
    return network;
}

void AdColonyNetwork::configure(const std::string& id, const std::vector<std::string>& list, Delegate* delegate) {
    ++configureCount;
    appId = id;
    zones = list;
    m_delegate = delegate;
    if (scripted) return;
    // The configured zones answer after their delay; the others have no ad.
    for (const std::string& zone : list) {
        const AdNetworkScript::Placement* p = AdNetworkScript::find("AdColony", zone);
        const bool available = p && p->outcome != AdNetworkScript::Outcome::Fail;
        // The zone is captured by value, because the caller's list may be gone when this runs.
        AdNetworkScript::after(p ? p->delay : 0, [zone, available] {
            AdColonyNetwork& network = AdColonyNetwork::shared();
            if (available) network.setZoneStatus(zone, ZONE_STATUS_ACTIVE);
            network.announceAvailability(available, zone);
        });
    }
}

int AdColonyNetwork::zoneStatus(const std::string& zone) const {
    auto it = statuses.find(zone);
    return it == statuses.end() ? 0 : it->second;
}

void AdColonyNetwork::playVideoAd(const std::string& zone, AdDelegate* adDelegate) {
    plays.push_back(zone);
    m_adDelegate = adDelegate;
    if (scripted) return;
    const AdNetworkScript::Placement* p = AdNetworkScript::find("AdColony", zone);
    // Decided now, not when the callback runs. An outcome that is neither Fail nor Ready is
    // announced as available, yet its play finishes as not shown.
    const bool plays = p && p->outcome == AdNetworkScript::Outcome::Ready && zoneStatus(zone) == ZONE_STATUS_ACTIVE;
    AdNetworkScript::after(0, [plays] {
        if (plays) AdColonyNetwork::shared().startAd();
        AdColonyNetwork::shared().finishAttempt(plays);
    });
}

void AdColonyNetwork::cancelAd() {
    ++cancels;
}

void AdColonyNetwork::announceAvailability(bool available, const std::string& zone) {
    if (m_delegate) m_delegate->onAdColonyAdAvailabilityChange(available, zone);
}

void AdColonyNetwork::startAd() {
    if (m_adDelegate) m_adDelegate->onAdColonyAdStarted();
}

void AdColonyNetwork::finishAttempt(bool shown) {
    // The delegate is cleared before it is told, so it can start the next play from the callback
    // without its new registration being wiped; a second finish reaches nobody.
    AdDelegate* d = m_adDelegate;
    m_adDelegate = nullptr;
    if (d) d->onAdColonyAdAttemptFinished(shown);
}

void AdColonyNetwork::reset() {
    *this = AdColonyNetwork();
}

}  // namespace qcs::ads
