/*
 * Sets up an overlay button's frame, hide delay and toggle on top of MovieOverlay.
 */
#include "engine/pf/video/ExtraButton.h"

namespace pf {

ExtraButton::ExtraButton(const std::string& id, const std::string& image, int position)
    : MovieOverlay(image), m_id(id), m_position(position) {
    // Without its picture the button keeps a face to press.
    if (getImageWidth() <= 0 || getImageHeight() <= 0) {
        TSVideoPlayerView::Frame f = getFrame();
        // One missing side replaces both: 200x0 becomes 96x40.
        f.width = FALLBACK_WIDTH;
        f.height = FALLBACK_HEIGHT;
        setFrame(f);
    }
}

double ExtraButton::timeoutSeconds() {
    // Asking spends the long delay: 8 once, then 5 for good.
    if (!m_timerInitiated) {
        m_timerInitiated = true;
        return FIRST_TIMEOUT_SECONDS;
    }
    return TIMEOUT_SECONDS;
}

void ExtraButton::switchVisibilityWithTimer(bool withTimer, double animationSeconds) {
    // An alpha of 0.5 counts as hidden, so it is shown.
    if (getAlpha() == 1.0f) {
        setVisibility(0.0f, false, animationSeconds);
    } else {
        setVisibility(1.0f, withTimer, animationSeconds);
    }
}

}  // namespace pf
