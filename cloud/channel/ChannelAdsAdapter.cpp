/*
 * Passes the channel's ad calls down to a cloud ads manager it owns, and the manager's reports
 * back up to an optional listener. Calling install makes the channel's factory build these
 * adapters, so it has to run before the create calls that should yield them. Calls go down
 * unchecked because the manager lives as long as the adapter; reports go up only while a listener
 * is set.
 */
#include "cloud/channel/ChannelAdsAdapter.h"

#include <utility>

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/Identity.h"

namespace channel {

ChannelAdsAdapter::ChannelAdsAdapter(qcs::Identity* identity, int width, int height,
                                     qcs::ads::Manager::Options options)
    : m_width(width),
      m_height(height),
      m_manager(std::make_unique<qcs::ads::Manager>(lang::Ptr<qcs::Identity>(identity), std::move(options))) {
    m_manager->setListener(this);
}

ChannelAdsAdapter::~ChannelAdsAdapter() {
    // Cleared first, so a report made while the manager is being detached or destroyed is dropped
    // here and does not reach the channel.
    m_listener = nullptr;
    m_manager->setListener(nullptr);
    m_manager.reset();
}

void ChannelAdsAdapter::install(qcs::ads::Manager::Options options) {
    // Captured by value: the factory runs long after install has returned, when its parameter is
    // gone.
    ChannelAdPlacements::setFactory([options](qcs::Identity* identity, int width, int height) {
        return std::unique_ptr<ChannelAdPlacements>(new ChannelAdsAdapter(identity, width, height, options));
    });
}

void ChannelAdsAdapter::addPlacement(const std::string& placement) {
    m_manager->addPlacement(placement);
}

bool ChannelAdsAdapter::show(const std::string& placement) {
    return m_manager->show(placement);
}

void ChannelAdsAdapter::setPlacementParameters(const std::string& placement,
                                               const std::map<std::string, std::string>& parameters) {
    m_manager->setPlacementParameters(placement, parameters);
}

void ChannelAdsAdapter::setPlacementContext(const std::string& placement,
                                            const std::map<std::string, std::string>& context) {
    m_manager->setPlacementContext(placement, context);
}

void ChannelAdsAdapter::refresh(const std::string& placement) {
    m_manager->refresh(placement);
}

void ChannelAdsAdapter::onAdStateChanged(const std::string& placement, int32_t state) {
    if (m_listener) m_listener->onAdStateChanged(placement, state);
}

void ChannelAdsAdapter::onAdSizeChanged(const std::string& placement, int32_t width, int32_t height) {
    if (m_listener) m_listener->onAdSizeChanged(placement, width, height);
}

bool ChannelAdsAdapter::onAdAction(const std::string& placement, const std::string& action) {
    // The listener's int becomes a bool: 0 or no listener gives false, any other value, such as 2,
    // gives true.
    return m_listener != nullptr && m_listener->onAdAction(placement, action) != 0;
}

}  // namespace channel
