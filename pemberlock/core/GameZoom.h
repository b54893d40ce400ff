#pragma once

#include <vector>

#include "engine/framework/TouchEvent.h"

// The zoom of the game's view: a two-finger pinch (not clamped), and an
// animated zoom with a cubic ease-out that the wheel and the zoom steps
// start (kept between 0.01 and 100). zoomTime -1 means no animation runs.
class GameZoom {
public:
    static constexpr float MIN_ZOOM = 0.01f;
    static constexpr float MAX_ZOOM = 100.0f;

    // The pinch, then the animation, for one frame of dz seconds.
    void frame(float dz, const std::vector<framework::TouchEvent>& touches);
    // A wheel step of delta; shift makes it twenty times finer.
    void wheel(int delta, bool shift);
    // Starts a one-second animation to the next of count equal steps from
    // minimum to maximum, wrapping to the minimum after the last.
    void toggleSteps(float minimum, float maximum, int count);

    float zoom = 1.0f;
    bool zooming = false;
    float zoomFrom = 1.0f;
    float zoomTo = 1.0f;
    float zoomTime = -1.0f;
    float zoomDuration = -1.0f;
    float previousZoom = 1.0f;
    // Where the running pinch started.
    float pinchStartDistance = 0;
    float pinchStartZoom = 1.0f;
};
