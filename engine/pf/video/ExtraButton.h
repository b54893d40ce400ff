#pragma once

#include <string>

#include "engine/pf/video/MovieOverlay.h"

namespace pf {

// An overlay button over the movie: hides by itself 8 s after it is first
// shown with its timer, 5 s after every later time; a tap on the movie
// toggles it. Its frame is its image's size, a fallback size without one.
class ExtraButton : public MovieOverlay {
public:
    ExtraButton(const std::string& id, const std::string& image, int position);

    const std::string& getButtonId() const { return m_id; }
    int getPosition() const { return m_position; }
    bool isTimerInitiated() const { return m_timerInitiated; }

    // Shown (alpha exactly 1) hides; otherwise shows, with its timer only
    // while the movie plays.
    void switchVisibilityWithTimer(bool withTimer, double animationSeconds);

    // Its size while its image is missing (a drawing layer gives it a face).
    static constexpr float FALLBACK_WIDTH = 96, FALLBACK_HEIGHT = 40;
    static constexpr double FIRST_TIMEOUT_SECONDS = 8.0;
    static constexpr double TIMEOUT_SECONDS = 5.0;

protected:
    double timeoutSeconds() override;

private:
    std::string m_id;
    int m_position;
    bool m_timerInitiated = false;
};

}  // namespace pf
