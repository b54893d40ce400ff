#pragma once

#include <map>
#include <memory>
#include <string>

#include "cloud/ads/Manager.h"
#include "cloud/channel/ChannelAdPlacements.h"

namespace qcs {
class Identity;
}

namespace channel {

// The channel's ads: the cloud ads manager behind the channel's seam. Its
// reports reach the channel's listener on the main thread, as the manager
// makes them. Main thread.
class ChannelAdsAdapter : public ChannelAdPlacements, private qcs::ads::Manager::Listener {
public:
    // width, height: the channel view's size in pixels. Throws
    // qcs::CloudServiceException for a null identity.
    ChannelAdsAdapter(qcs::Identity* identity, int width, int height,
                      qcs::ads::Manager::Options options = qcs::ads::Manager::Options());
    ~ChannelAdsAdapter() override;
    ChannelAdsAdapter(const ChannelAdsAdapter&) = delete;
    ChannelAdsAdapter& operator=(const ChannelAdsAdapter&) = delete;

    // Makes the channel's ads managers of this kind from now on.
    static void install(qcs::ads::Manager::Options options = qcs::ads::Manager::Options());

    void setListener(ChannelAdPlacements::Listener* listener) override { m_listener = listener; }
    void addPlacement(const std::string& placement) override;
    bool show(const std::string& placement) override;
    void setPlacementParameters(const std::string& placement,
                                const std::map<std::string, std::string>& parameters) override;
    void setPlacementContext(const std::string& placement, const std::map<std::string, std::string>& context) override;
    void refresh(const std::string& placement) override;

    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    qcs::ads::Manager& manager() { return *m_manager; }

private:
    void onAdStateChanged(const std::string& placement, int32_t state) override;
    void onAdSizeChanged(const std::string& placement, int32_t width, int32_t height) override;
    bool onAdAction(const std::string& placement, const std::string& action) override;

    ChannelAdPlacements::Listener* m_listener = nullptr;
    int m_width;
    int m_height;
    std::unique_ptr<qcs::ads::Manager> m_manager;
};

}  // namespace channel
