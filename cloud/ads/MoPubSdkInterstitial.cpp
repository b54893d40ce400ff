/*
 * Passes load and show requests to the shared MoPubNetwork and turns its interstitial callbacks
 * into calls on the ads delegate. The object registers itself as the callback target in load(), so
 * present() needs no zone id, and results are dropped while no delegate is set.
 */
#include "cloud/ads/MoPubSdkInterstitial.h"

#include "cloud/ads/AdNetworkConfig.h"

namespace qcs::ads {

namespace {
const char* const TAG = "Ads/MoPub";
}

MoPubSdkInterstitial::~MoPubSdkInterstitial() {
    // MoPubNetwork was given this object's address, so it must let go of it before the object is
    // gone.
    MoPubNetwork::shared().forget(static_cast<MoPubNetwork::InterstitialDelegate*>(this));
}

void MoPubSdkInterstitial::load(const std::string& config) {
    if (config.empty()) return;
    m_zoneId = AdNetworkConfig::read(TAG, config, {"zoneId"}).value("zoneId");
    if (m_zoneId.empty()) {
        AdNetworkConfig::incomplete(TAG, config, m_delegate);
        return;
    }
    MoPubNetwork::shared().loadInterstitial(m_zoneId, this);
}

void MoPubSdkInterstitial::present() {
    MoPubNetwork::shared().showInterstitial(this);
}

void MoPubSdkInterstitial::onInterstitialLoaded() {
    if (m_delegate) m_delegate->onAdReady(true);
}

void MoPubSdkInterstitial::onInterstitialFailed() {
    if (m_delegate) m_delegate->onAdReady(false);
}

void MoPubSdkInterstitial::onInterstitialWillAppear() {
    if (m_delegate) m_delegate->onAdShown();
}

void MoPubSdkInterstitial::onInterstitialDidDisappear() {
    if (m_delegate) m_delegate->onAdHidden(2);
}

}  // namespace qcs::ads
