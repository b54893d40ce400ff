/*
 * Keeps one current delegate for banners and one for interstitials, and hands each answer to
 * whichever is current when it arrives. Loads and shows are recorded first; then, unless scripted
 * is set, AdNetworkScript decides the outcome and its delay, while a scripted run calls the finish
 * and appear methods itself. Delegates are raw pointers, so an owner must call forget before it
 * dies.
 */
#include "cloud/ads/MoPubNetwork.h"

#include "cloud/ads/AdNetworkScript.h"

namespace qcs::ads {

MoPubNetwork& MoPubNetwork::shared() {
    static MoPubNetwork network;
    return network;
}

void MoPubNetwork::loadBanner(const std::string& unitId, BannerDelegate* delegate) {
    bannerLoads.push_back(unitId);
    m_banner = delegate;
    if (!scripted) answerLoad(unitId, true);
}

void MoPubNetwork::loadInterstitial(const std::string& unitId, InterstitialDelegate* delegate) {
    interstitialLoads.push_back(unitId);
    m_interstitial = delegate;
    // Kept because showInterstitial gets no unit, yet needs one to look up the outcome.
    m_interstitialUnit = unitId;
    if (!scripted) answerLoad(unitId, false);
}

void MoPubNetwork::showInterstitial(InterstitialDelegate* delegate) {
    ++interstitialShows;
    m_interstitial = delegate;
    if (scripted) return;
    // A stuck unit closes without appearing.
    const AdNetworkScript::Placement* p = AdNetworkScript::find("MoPub", m_interstitialUnit);
    // Fail, a stuck unit and a missing entry all give false, so the delegate hears only the
    // disappearance.
    const bool appears = p && p->outcome == AdNetworkScript::Outcome::Ready;
    AdNetworkScript::after(0, [appears] {
        if (appears) MoPubNetwork::shared().interstitialAppears();
        MoPubNetwork::shared().interstitialDisappears();
    });
}

void MoPubNetwork::answerLoad(const std::string& unitId, bool banner) {
    const AdNetworkScript::Placement* p = AdNetworkScript::find("MoPub", unitId);
    // The delegate is called inside the load call here, so callers must have their own state ready
    // before loading.
    if (!p) {
        // No ad for a unit the configuration does not name, at once.
        banner ? finishBannerLoad(false) : finishInterstitialLoad(false);
        return;
    }
    // A stuck unit still counts as loaded; it differs from a ready one only when shown.
    const bool loaded = p->outcome != AdNetworkScript::Outcome::Fail;
    // Only compared, never dereferenced, so it may outlive the delegate: after forget the
    // addresses no longer match and the answer is dropped.
    const void* asked = banner ? static_cast<const void*>(m_banner) : static_cast<const void*>(m_interstitial);
    AdNetworkScript::after(p->delay, [banner, loaded, asked] {
        MoPubNetwork& network = MoPubNetwork::shared();
        // The answer is the asker's only: a later load has its own.
        if (banner && network.m_banner == asked) network.finishBannerLoad(loaded);
        if (!banner && network.m_interstitial == asked) network.finishInterstitialLoad(loaded);
    });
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
