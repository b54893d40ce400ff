#pragma once

#include "engine/gr/recording/RecordingContext.h"

// The game's rendering context while the host hands it none (until the GL
// renderer is built in): a recording context that clears the window with
// GL, presents through the host and forgets each frame's records.
class StandInScreen : public gr::RecordingContext {
public:
    StandInScreen(int width, int height, OrientationType orientation);

    void clear(uint32_t argb, bool colour, bool depth, bool stencil) override;
    void present() override;
};
