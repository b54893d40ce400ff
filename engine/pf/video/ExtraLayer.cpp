/*
 * Stores an overlay picture's position and the seconds timeoutSeconds() later returns.
 */
#include "engine/pf/video/ExtraLayer.h"

namespace pf {

ExtraLayer::ExtraLayer(const std::string& image, int position, float durationInSeconds)
    : MovieOverlay(image), m_position(position), m_duration(durationInSeconds) {}

}  // namespace pf
