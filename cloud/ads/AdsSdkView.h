#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cloud/ads/AdsSdk.h"
#include "cloud/ads/View.h"
#include "engine/lang/Ptr.h"

namespace qcs::ads {

class ViewListener;

// The view of ads an outside network fills (type "otherSDK"): "sdkConfig"
// names the network and carries its configuration; the bridge picks the
// adapter, and the adapter's reports become the listener's (ready, shown,
// hidden, click, size, impression, completion progress). Interstitials are
// closed by the network, banners also by the manager. Main thread.
//
// A hidden report with result 4 (not shown) counts as a close without
// completion, so a network that never showed its ad fails the placement
// instead of leaving it visible for ever.
class AdsSdkView : public View, public AdsSdk::Listener {
public:
    struct SdkConfig {
        std::string sdk;
        // The network's configuration as compact JSON text.
        std::string config;
        std::string adId;
        std::string linkId;
    };

    explicit AdsSdkView(ViewListener* listener);
    ~AdsSdkView() override;

    // type "otherSDK", adType "interstitial" or "banner", with "sdkConfig".
    static bool accepts(const Description& description);

    void load(const Description& description) override;
    bool show() override;
    bool hide() override;
    bool isVisible() override { return m_presented; }
    void reset() override;
    bool isInUse() override { return m_loading; }

    // AdsSdk::Listener
    void onAdReady(AdsSdk* sdk, bool ready) override;
    void onAdShown(AdsSdk* sdk) override;
    void onAdHidden(AdsSdk* sdk, int32_t result) override;
    void onClick(AdsSdk* sdk) override;
    void onAdSizeChanged(AdsSdk* sdk, int32_t width, int32_t height) override;

    const std::optional<SdkConfig>& sdkConfig() const { return m_config; }
    AdsSdk* bridge() const { return m_bridge.get(); }

private:
    bool m_ready = false;
    bool m_shown = false;
    bool m_loading = false;
    bool m_presented = false;
    std::optional<SdkConfig> m_config;
    lang::Ptr<AdsSdk> m_bridge;
    int32_t m_kind = 0;
    bool m_rewardable = false;
};

}  // namespace qcs::ads
