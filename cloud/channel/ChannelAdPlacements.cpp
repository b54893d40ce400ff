/*
 * Keeps one process-wide factory and makes ads managers through it; the factory is looked up at
 * each create, so a replacement affects later calls only.
 */
#include "cloud/channel/ChannelAdPlacements.h"

#include <utility>

#include "cloud/core/CloudServiceException.h"

namespace channel {

namespace {

// Built on first use, so a factory can be installed even during static initialization.
ChannelAdPlacements::Factory& factory() {
    static ChannelAdPlacements::Factory installed;
    return installed;
}

}  // namespace

void ChannelAdPlacements::setFactory(Factory made) {
    factory() = std::move(made);
}

std::unique_ptr<ChannelAdPlacements> ChannelAdPlacements::create(qcs::Identity* identity, int width, int height) {
    if (!factory()) throw qcs::CloudServiceException("No ads manager is available");
    return factory()(identity, width, height);
}

}  // namespace channel
