#include "engine/pf/video/ExtraButton.h"

namespace pf {

ExtraButton::ExtraButton(const std::string& id, const std::string& image, int position)
    : MovieOverlay(image), m_id(id), m_position(position) {}

double ExtraButton::timeoutSeconds() {
    if (!m_timerInitiated) {
        m_timerInitiated = true;
        return FIRST_TIMEOUT_SECONDS;
    }
    return TIMEOUT_SECONDS;
}

void ExtraButton::switchVisibilityWithTimer(bool withTimer, double animationSeconds) {
    if (getAlpha() == 1.0f) {
        setVisibility(0.0f, false, animationSeconds);
    } else {
        setVisibility(1.0f, withTimer, animationSeconds);
    }
}

}  // namespace pf
