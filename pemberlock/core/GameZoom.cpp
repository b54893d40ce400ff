/*
 * Keeps the view's zoom from frame to frame. wheel and toggleSteps only set an animation's ends,
 * its duration and a zoomTime of 0; frame then advances it. The pinch is applied first, so a
 * running animation overrides it in the same frame.
 */
#include "pemberlock/core/GameZoom.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

float clampZoom(float z) { return std::min(std::max(z, GameZoom::MIN_ZOOM), GameZoom::MAX_ZOOM); }

float distance(const framework::TouchEvent& a, const framework::TouchEvent& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

void GameZoom::frame(float dz, const std::vector<framework::TouchEvent>& touches) {
    if (touches.size() == 2) {
        const float d = distance(touches[0], touches[1]);
        if (!zooming) {
            zooming = true;
            pinchStartDistance = d;
            pinchStartZoom = zoom;
        }
        // The range test keeps two touches at one point from dividing by zero.
        if (pinchStartDistance > FLT_MIN && pinchStartDistance < FLT_MAX) zoom = pinchStartZoom * (d / pinchStartDistance);
    } else {
        zooming = false;
    }
    if (zoomTime > -1.0f) {
        zoomTime += dz;
        zooming = true;
        // u runs from -1 to 0: halfway it is -0.5, and -0.125 + 1 puts the zoom 87.5% of the way.
        const float u = zoomTime / zoomDuration - 1;
        zoom = zoomFrom + (zoomTo - zoomFrom) * (u * u * u + 1);
        if (zoomTime > zoomDuration) {
            zoomTime = -1.0f;
            zoom = zoomTo;
            zooming = false;
        }
        zoom = clampZoom(zoom);
    }
}

void GameZoom::wheel(int delta, bool shift) {
    previousZoom = zoom;
    float step = zoom < 1.0f ? 0.1f : 0.2f;
    if (shift) step *= 0.05f;
    const float d = static_cast<float>(delta);
    if (zoomTime > -1.0f && zoom > 0.6f) {
        // Builds on the running animation's goal, not on the present zoom, so quick wheel steps
        // add up.
        zoomTo = clampZoom(zoomTo + d * step * 0.5f);
        zoomFrom = zoom;
        zoomDuration = 1.0f - zoomTime;
        zoomTime = 0;
    } else {
        zoomTo = clampZoom(zoom + d * step);
        zoomFrom = zoom;
        zoomTime = 0;
        zoomDuration = 0.5f;
    }
}

void GameZoom::toggleSteps(float a, float b, int count) {
    zoomFrom = zoom;
    zoomTime = 0;
    zoomDuration = 1.0f;
    if (count == 1) return;
    if (b == a || count < 1) {
        zoomTo = a;
        return;
    }
    const float step = (b - a) / static_cast<float>(count - 1);
    // Nearest step's index: with a 1, b 3, count 3 and zoom 1.9, i is 1 and the goal 3.
    const float i = std::floor((zoom - a) / step + 0.5f);
    zoomTo = i < static_cast<float>(count - 1) ? a + step * (i + 1) : a;
}
