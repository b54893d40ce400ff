/*
 * Turns MoPub banner answers into the adapter's delegate calls and tracks whether the banner is in
 * view or sliding out. A load comes first, present opens the view, and dismiss ends it only once
 * the slide timer fires.
 */
#include "cloud/ads/MoPubSdkBanner.h"

#include <cmath>

#include "cloud/ads/AdNetworkConfig.h"

namespace qcs::ads {

namespace {
const char* const TAG = "Ads/MoPub";
}

MoPubSdkBanner::~MoPubSdkBanner() {
    // The cast matters: with two bases, this and its BannerDelegate part can differ in address,
    // and forget compares addresses.
    MoPubNetwork::shared().forget(static_cast<MoPubNetwork::BannerDelegate*>(this));
}

void MoPubSdkBanner::load(const std::string& config) {
    if (config.empty()) return;
    m_zoneId = AdNetworkConfig::read(TAG, config, {"zoneId"}).value("zoneId");
    if (m_zoneId.empty()) {
        AdNetworkConfig::incomplete(TAG, config, m_delegate);
        return;
    }
    // Cleared before loadBanner, which may answer before it returns.
    m_inView = false;
    m_slide.cancel();
    MoPubNetwork::shared().loadBanner(m_zoneId, this);
}

void MoPubSdkBanner::onBannerLoaded() {
    if (m_delegate) m_delegate->onAdReady(true);
}

void MoPubSdkBanner::onBannerFailed() {
    if (m_delegate) m_delegate->onAdReady(false);
}

void MoPubSdkBanner::present() {
    if (m_inView) return;
    const MoPubNetwork& network = MoPubNetwork::shared();
    m_inView = true;
    m_leaving = false;
    // Rounded down to whole pixels: 320 by 50 at scale 1.25 gives 400 by 62.
    if (m_delegate)
        m_delegate->onAdSizeChanged(static_cast<int32_t>(std::floor(network.contentWidth * network.screenScale)),
                                    static_cast<int32_t>(std::floor(network.contentHeight * network.screenScale)));
    if (m_delegate) m_delegate->onAdShown();
}

void MoPubSdkBanner::dismiss() {
    if (!m_inView || m_leaving) return;
    m_leaving = true;
    m_slide.start(SLIDE_SECONDS, [this] {
        // Until here present does nothing; both flags clear first, so onAdHidden may present
        // again.
        m_inView = false;
        m_leaving = false;
        if (m_delegate) m_delegate->onAdHidden(2);
    });
}

}  // namespace qcs::ads
