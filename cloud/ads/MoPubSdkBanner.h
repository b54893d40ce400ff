#pragma once

#include <string>

#include "cloud/ads/AdsSdkInterface.h"
#include "cloud/ads/LoopTimer.h"
#include "cloud/ads/MoPubNetwork.h"

namespace qcs::ads {

// The MoPub banner adapter ("zoneId": the ad unit). Shown, it reports its
// size in pixels and slides in from the top; dismissed, it slides out over
// SLIDE_SECONDS and reports completion (2). Main thread.
class MoPubSdkBanner : public AdsSdkInterface, public MoPubNetwork::BannerDelegate {
public:
    static constexpr double SLIDE_SECONDS = 0.7;

    MoPubSdkBanner() = default;
    ~MoPubSdkBanner() override;

    void setDelegate(AdsSdkInterfaceDelegate* delegate) override { m_delegate = delegate; }
    void load(const std::string& config) override;
    void present() override;
    void dismiss() override;

    void onBannerLoaded() override;
    void onBannerFailed() override;

    bool isInView() const { return m_inView; }

private:
    AdsSdkInterfaceDelegate* m_delegate = nullptr;
    std::string m_zoneId;
    bool m_inView = false;
    bool m_leaving = false;
    LoopTimer m_slide;
};

}  // namespace qcs::ads
