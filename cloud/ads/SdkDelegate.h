#pragma once

#include "cloud/ads/FanOut.h"
#include "cloud/ads/UnityAdsNetwork.h"

namespace qcs::ads {

class UnityAdsSdk;

// The one delegate Unity Ads calls, made by the first adapter and kept for
// the life of the process. Fetch results go to every registered adapter (a
// failure not to the one whose ad is showing); the showing's reports go to
// that one only. Main thread.
class SdkDelegate final : public UnityAdsNetwork::Delegate, public FanOut<SdkDelegate, UnityAdsSdk> {
public:
    void removeDelegate(UnityAdsSdk* adapter);
    void setCurrentDelegate(UnityAdsSdk* adapter) { m_currentDelegate = adapter; }
    UnityAdsSdk* currentDelegate() const { return m_currentDelegate; }

    void onUnityAdsFetchCompleted() override;
    void onUnityAdsFetchFailed() override;
    void onUnityAdsVideoCompleted(bool skipped) override;
    void onUnityAdsWillShow() override;
    void onUnityAdsWillHide() override;
    void onUnityAdsDidHide() override;

private:
    UnityAdsSdk* m_currentDelegate = nullptr;
};

}  // namespace qcs::ads
