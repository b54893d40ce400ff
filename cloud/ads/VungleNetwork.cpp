#include "cloud/ads/VungleNetwork.h"

#include "cloud/ads/AdNetworkScript.h"

namespace qcs::ads {

VungleNetwork& VungleNetwork::shared() {
    static VungleNetwork network;
    return network;
}

void VungleNetwork::start(const std::string& id, Delegate* delegate) {
    ++starts;
    appId = id;
    m_delegate = delegate;
    // The app's ad is cached after its delay; a failing one never is (the
    // adapters' poll then says not ready).
    const AdNetworkScript::Placement* p = AdNetworkScript::find("Vungle", id);
    if (!p || p->outcome == AdNetworkScript::Outcome::Fail) return;
    AdNetworkScript::after(p->delay, [] {
        VungleNetwork& network = VungleNetwork::shared();
        network.playable = true;
        if (Delegate* d = network.delegate()) d->onVungleCachedAdAvailable();
    });
}

void VungleNetwork::playAd() {
    ++plays;
    const AdNetworkScript::Placement* p = AdNetworkScript::find("Vungle", appId);
    if (!p) return;  // a test plays the network's part
    const bool shows = p->outcome == AdNetworkScript::Outcome::Ready;
    const bool completed = shows && p->rewarded;
    AdNetworkScript::after(0, [shows, completed] {
        if (shows)
            if (Delegate* d = VungleNetwork::shared().delegate()) d->onVungleWillShow();
        if (Delegate* d = VungleNetwork::shared().delegate()) d->onVungleWillClose(completed, false);
    });
}

void VungleNetwork::reset() {
    *this = VungleNetwork();
}

}  // namespace qcs::ads
