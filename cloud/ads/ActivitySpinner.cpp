/*
 * Draws a ring of bars whose fading trail turns by one bar per drawRect call, so its speed follows
 * the frame rate; starting and stopping only switch the flag and the visibility.
 */
#include "cloud/ads/ActivitySpinner.h"

#include <algorithm>
#include <cmath>

#include "cloud/loginui/Painter.h"

namespace qcs::ads {

ActivitySpinner::ActivitySpinner(float bar) : m_bar(bar) {
    setHidden(true);
    setUserInteractionEnabled(false);
}

void ActivitySpinner::startAnimating() {
    m_running = true;
    setHidden(false);
}

void ActivitySpinner::stopAnimating() {
    m_running = false;
    setHidden(true);
}

void ActivitySpinner::drawRect(ui::Painter& painter, ui::Point origin) {
    constexpr int BARS = 12;
    const float cx = origin.x + frame().width / 2, cy = origin.y + frame().height / 2;
    const float radius = std::min(frame().width, frame().height) * 0.32f;
    const float outer = painter.alpha();
    const float half = m_bar / 2;
    for (int i = 0; i < BARS; ++i) {
        const float angle = float(i) * 6.2831853f / BARS;
        // Steps since bar i was the brightest; adding BARS keeps it from going negative. With
        // m_step 2, bar 11 has age 3 and alpha 0.79, and the oldest, age 11, keeps 0.23.
        const int age = (m_step - i + BARS) % BARS;
        painter.setAlpha(outer * (1.0f - 0.07f * float(age)));
        painter.fillRect(0xFFFFFFFFu, ui::Rect{cx + radius * std::cos(angle) - half,
                                               cy + radius * std::sin(angle) - half, m_bar, m_bar});
    }
    painter.setAlpha(outer);
    m_step = (m_step + 1) % BARS;
}

}  // namespace qcs::ads
