#pragma once

#include <string>

namespace qcs::ads {

// The downloaded content of an ad the game draws itself.
struct Renderable {
    // "image/png", "image/jpg", "application/json" or "application/octet-stream".
    std::string contentType;
    std::string content;
};

// Draws the ads of one placement for the game. Main thread.
class Renderer {
public:
    // The content is there; true when the renderer took it (copying what it keeps).
    virtual bool onRenderableReady(const std::string& placement, const Renderable& renderable) = 0;
    virtual void onShow(const std::string& placement) = 0;
    virtual void onHide(const std::string& placement) = 0;

protected:
    ~Renderer() = default;
};

}  // namespace qcs::ads
