#pragma once

#include <string>

#include "cloud/shelf/ShelfRenderer.h"
#include "engine/lang/Object.h"

namespace quilmshelf {

// The part of an ads manager the shelf uses: its own placement, drawn by the
// shelf, and the tracking of clicks on it. Main thread.
class ShelfAdsManager : public lang::Object {
public:
    // Tracking events.
    static constexpr int EVENT_IMPRESSION = 0;
    static constexpr int EVENT_CLICK = 1;

    // Registers the placement; its content reaches renderer. May throw.
    virtual void addPlacement(const std::string& placement, ShelfRenderer* renderer) = 0;
    virtual bool show(const std::string& placement) = 0;
    virtual void hide(const std::string& placement) = 0;
    virtual void trackEvent(const std::string& placement, int event, const std::string& id) = 0;
};

}  // namespace quilmshelf
