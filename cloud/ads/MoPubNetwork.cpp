#include "cloud/ads/MoPubNetwork.h"

namespace qcs::ads {

MoPubNetwork& MoPubNetwork::shared() {
    static MoPubNetwork network;
    return network;
}

void MoPubNetwork::loadBanner(const std::string& unitId, BannerDelegate* delegate) {
    bannerLoads.push_back(unitId);
    m_banner = delegate;
    if (!scripted) finishBannerLoad(false);
}

void MoPubNetwork::loadInterstitial(const std::string& unitId, InterstitialDelegate* delegate) {
    interstitialLoads.push_back(unitId);
    m_interstitial = delegate;
    if (!scripted) finishInterstitialLoad(false);
}

void MoPubNetwork::showInterstitial(InterstitialDelegate* delegate) {
    ++interstitialShows;
    m_interstitial = delegate;
}

void MoPubNetwork::forget(const void* delegate) {
    if (m_banner == delegate) m_banner = nullptr;
    if (m_interstitial == delegate) m_interstitial = nullptr;
}

void MoPubNetwork::finishBannerLoad(bool loaded) {
    if (!m_banner) return;
    if (loaded)
        m_banner->onBannerLoaded();
    else
        m_banner->onBannerFailed();
}

void MoPubNetwork::finishInterstitialLoad(bool loaded) {
    if (!m_interstitial) return;
    if (loaded)
        m_interstitial->onInterstitialLoaded();
    else
        m_interstitial->onInterstitialFailed();
}

void MoPubNetwork::interstitialAppears() {
    if (m_interstitial) m_interstitial->onInterstitialWillAppear();
}

void MoPubNetwork::interstitialDisappears() {
    if (m_interstitial) m_interstitial->onInterstitialDidDisappear();
}

void MoPubNetwork::reset() {
    *this = MoPubNetwork();
}

}  // namespace qcs::ads
