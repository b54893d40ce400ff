#pragma once

#include <string>

#include "engine/pf/video/MovieOverlay.h"

namespace pf {

// An overlay picture over the movie that fades out after its duration each
// time it is shown with its timer.
class ExtraLayer : public MovieOverlay {
public:
    ExtraLayer(const std::string& image, int position, float durationInSeconds);

    int getPosition() const { return m_position; }
    float getDurationInSeconds() const { return m_duration; }

protected:
    double timeoutSeconds() override { return m_duration; }

private:
    int m_position;
    float m_duration;
};

}  // namespace pf
