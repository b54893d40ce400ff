#pragma once

#include <string>

#include "cloud/ads/AdsSdkInterface.h"
#include "cloud/ads/MoPubNetwork.h"

namespace qcs::ads {

// The MoPub interstitial adapter ("zoneId": the ad unit); the viewer closes
// it (dismiss does nothing). Main thread.
class MoPubSdkInterstitial : public AdsSdkInterface, public MoPubNetwork::InterstitialDelegate {
public:
    MoPubSdkInterstitial() = default;
    ~MoPubSdkInterstitial() override;

    void setDelegate(AdsSdkInterfaceDelegate* delegate) override { m_delegate = delegate; }
    void load(const std::string& config) override;
    void present() override;
    void dismiss() override {}

    void onInterstitialLoaded() override;
    void onInterstitialFailed() override;
    void onInterstitialWillAppear() override;
    void onInterstitialDidDisappear() override;

private:
    AdsSdkInterfaceDelegate* m_delegate = nullptr;
    std::string m_zoneId;
};

}  // namespace qcs::ads
