#include "cloud/ads/UnityAdsNetwork.h"

#include "cloud/ads/AdNetworkScript.h"

#include <algorithm>

namespace qcs::ads {

UnityAdsNetwork& UnityAdsNetwork::shared() {
    static UnityAdsNetwork network;
    return network;
}

void UnityAdsNetwork::start(const std::string& id, Delegate* delegate) {
    ++starts;
    gameId = id;
    m_delegate = delegate;
    if (scripted) return;
    // The network fetches for every zone at once: it has ads when a zone has
    // one, from the first such zone's delay; else it fails after the last
    // failing zone's delay.
    bool any = false;
    double ready = AdNetworkScript::MAX_DELAY_SECONDS, failed = 0;
    for (const auto& [zone, p] : AdNetworkScript::placements("UnityAds")) {
        if (p.outcome == AdNetworkScript::Outcome::Fail) {
            failed = std::max(failed, p.delay);
        } else {
            any = true;
            ready = std::min(ready, p.delay);
        }
    }
    AdNetworkScript::after(any ? ready : failed, [any] {
        UnityAdsNetwork& network = UnityAdsNetwork::shared();
        network.canShowAds = any;
        if (Delegate* d = network.delegate()) {
            if (any)
                d->onUnityAdsFetchCompleted();
            else
                d->onUnityAdsFetchFailed();
        }
    });
}

bool UnityAdsNetwork::show() {
    ++shows;
    if (scripted) return !refuseShow && canShowAds;
    // The zone set last: a stuck or failing zone refuses the show.
    const AdNetworkScript::Placement* p =
        zones.empty() ? nullptr : AdNetworkScript::find("UnityAds", zones.back());
    if (!canShowAds || !p || p->outcome != AdNetworkScript::Outcome::Ready) return false;
    const bool skipped = !p->rewarded;
    AdNetworkScript::after(0, [skipped] {
        // Each report finds the delegate anew: one may stop listening.
        auto report = [](const std::function<void(Delegate&)>& f) {
            if (Delegate* d = UnityAdsNetwork::shared().delegate()) f(*d);
        };
        report([](Delegate& d) { d.onUnityAdsWillShow(); });
        report([skipped](Delegate& d) { d.onUnityAdsVideoCompleted(skipped); });
        report([](Delegate& d) { d.onUnityAdsWillHide(); });
        report([](Delegate& d) { d.onUnityAdsDidHide(); });
    });
    return true;
}

void UnityAdsNetwork::reset() {
    *this = UnityAdsNetwork();
}

}  // namespace qcs::ads
