#pragma once

#include <string>

#include "cloud/shelf/Renderable.h"

namespace quilmshelf {

// What an ads manager calls on whoever draws a placement's ad itself.
class ShelfRenderer {
public:
    // The ad's content was downloaded; true when it was taken.
    virtual bool onRenderableReady(const std::string& placement, const Renderable& renderable) = 0;
    virtual void onShow(const std::string& placement) = 0;
    virtual void onHide(const std::string& placement) = 0;

protected:
    ~ShelfRenderer() = default;
};

}  // namespace quilmshelf
