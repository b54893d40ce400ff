/*
 * Lets the channel make the same ad calls whether or not it has ads: they are forwarded while
 * m_ads is set and otherwise do nothing, with show returning false. The constructor settles which
 * case applies. Of the reports coming back, only the hidden state is passed on.
 */
#include "cloud/channel/ChannelAdsManager.h"

#include "cloud/channel/ChannelAdsManagerListener.h"
#include "cloud/core/CloudServiceException.h"

namespace channel {

ChannelAdsManager::ChannelAdsManager(qcs::Identity* identity, int width, int height,
                                     ChannelAdsManagerListener* listener)
    : m_listener(listener) {
    if (!identity) return;
    try {
        // Throws when no factory is installed; other exception types are not caught and leave the
        // constructor.
        m_ads = ChannelAdPlacements::create(identity, width, height);
    } catch (const qcs::CloudServiceException&) {
        m_ads.reset();  // the channel runs without ads
    }
    // Checked again because an installed factory may also return null.
    if (m_ads) m_ads->setListener(this);
}

ChannelAdsManager::~ChannelAdsManager() {
    if (m_ads) {
        // Detached before destruction, so no report arrives while this object is going away.
        m_ads->setListener(nullptr);
        m_ads.reset();
    }
}

void ChannelAdsManager::addPlacement(const std::string& placement) {
    if (m_ads) m_ads->addPlacement(placement);
}

bool ChannelAdsManager::show(const std::string& placement) {
    return m_ads ? m_ads->show(placement) : false;
}

void ChannelAdsManager::setPlacementParameters(const std::string& placement,
                                               const std::map<std::string, std::string>& parameters) {
    if (m_ads) m_ads->setPlacementParameters(placement, parameters);
}

void ChannelAdsManager::setPlacementContext(const std::string& placement,
                                            const std::map<std::string, std::string>& context) {
    if (m_ads) m_ads->setPlacementContext(placement, context);
}

void ChannelAdsManager::refresh(const std::string& placement) {
    if (m_ads) m_ads->refresh(placement);
}

void ChannelAdsManager::onAdStateChanged(const std::string& placement, int state) {
    // HIDDEN (0) is passed on; other states, such as FAILED (4), end here.
    if (state == ChannelAdPlacements::HIDDEN && m_listener) m_listener->onAdHidden(placement);
}

void ChannelAdsManager::onAdSizeChanged(const std::string&, int, int) {}

int ChannelAdsManager::onAdAction(const std::string&, const std::string&) {
    // ChannelAdsAdapter turns this 0 into false for the cloud ads manager.
    return 0;
}

}  // namespace channel
