#include "cloud/ads/UnityAdsNetwork.h"

#include "engine/pf/MainThread.h"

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
    pf::runLaterOnMainThread([] {
        if (Delegate* d = UnityAdsNetwork::shared().delegate()) d->onUnityAdsFetchFailed();
    });
}

bool UnityAdsNetwork::show() {
    ++shows;
    return !refuseShow && canShowAds;
}

void UnityAdsNetwork::reset() {
    *this = UnityAdsNetwork();
}

}  // namespace qcs::ads
