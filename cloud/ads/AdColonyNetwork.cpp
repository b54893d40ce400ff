#include "cloud/ads/AdColonyNetwork.h"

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
    for (const std::string& zone : list)
        pf::runLaterOnMainThread([zone] { AdColonyNetwork::shared().announceAvailability(false, zone); });
}

int AdColonyNetwork::zoneStatus(const std::string& zone) const {
    auto it = statuses.find(zone);
    return it == statuses.end() ? 0 : it->second;
}

void AdColonyNetwork::playVideoAd(const std::string& zone, AdDelegate* adDelegate) {
    plays.push_back(zone);
    m_adDelegate = adDelegate;
    if (!scripted) pf::runLaterOnMainThread([] { AdColonyNetwork::shared().finishAttempt(false); });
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
    AdDelegate* d = m_adDelegate;
    m_adDelegate = nullptr;
    if (d) d->onAdColonyAdAttemptFinished(shown);
}

void AdColonyNetwork::reset() {
    *this = AdColonyNetwork();
}

}  // namespace qcs::ads
