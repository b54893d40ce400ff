#pragma once

#include <map>
#include <memory>
#include <string>

#include "cloud/channel/ChannelAdPlacements.h"
#include "engine/lang/Object.h"

namespace qcs {
class Identity;
}

namespace channel {

class ChannelAdsManagerListener;

// The channel view's ads: one ads manager, or none when there is no
// identity or it could not be made (then show answers false and the rest
// does nothing). Of the ads manager's reports only "hidden" passes, at once,
// on the thread that delivered it.
class ChannelAdsManager : public lang::Object, public ChannelAdPlacements::Listener {
public:
    // identity: may be null (no ads). listener: not owned, may be null.
    ChannelAdsManager(qcs::Identity* identity, int width, int height, ChannelAdsManagerListener* listener);
    // Detaches from the ads manager before it goes, so no report comes after.
    ~ChannelAdsManager() override;
    ChannelAdsManager(const ChannelAdsManager&) = delete;
    ChannelAdsManager& operator=(const ChannelAdsManager&) = delete;

    virtual void addPlacement(const std::string& placement);
    virtual bool show(const std::string& placement);
    virtual void setPlacementParameters(const std::string& placement,
                                        const std::map<std::string, std::string>& parameters);
    virtual void setPlacementContext(const std::string& placement, const std::map<std::string, std::string>& context);
    virtual void refresh(const std::string& placement);

    void onAdStateChanged(const std::string& placement, int state) override;
    void onAdSizeChanged(const std::string& placement, int width, int height) override;
    int onAdAction(const std::string& placement, const std::string& action) override;

    bool hasAdsManager() const { return m_ads != nullptr; }

private:
    std::unique_ptr<ChannelAdPlacements> m_ads;
    ChannelAdsManagerListener* m_listener;
};

}  // namespace channel
