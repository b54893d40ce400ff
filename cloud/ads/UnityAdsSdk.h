#pragma once

#include <cstdint>
#include <string>

#include "cloud/ads/AdsSdkInterface.h"
#include "cloud/ads/LoopTimer.h"

namespace qcs::ads {

// The Unity Ads adapter ("appId": the game, "zoneId": the zone). Waits at
// most WAIT_SECONDS for the network to be able to show an ad. A skipped
// video is hidden without completion (0), a completed one with 2. Main
// thread.
class UnityAdsSdk : public AdsSdkInterface {
public:
    static constexpr double WAIT_SECONDS = 60;

    UnityAdsSdk() = default;
    ~UnityAdsSdk() override;

    void setDelegate(AdsSdkInterfaceDelegate* delegate) override;
    void load(const std::string& config) override;
    void present() override;
    void dismiss() override;

    // From the fan-out delegate.
    void onFetchCompleted();
    void onFetchFailed();
    void onVideoCompleted(bool skipped);
    void onWillShow();
    void onWillHide();

private:
    AdsSdkInterfaceDelegate* m_delegate = nullptr;
    std::string m_zoneId;
    int32_t m_adStatus = 0;
    LoopTimer m_timer;
};

}  // namespace qcs::ads
