#include "engine/framework/linux/RenderContextFactory.h"

#include "engine/framework/linux/GLView.h"
#include "engine/framework/linux/StandInContext.h"

namespace framework {

std::unique_ptr<RenderContext> createRenderContext(GLView& view, int width, int height, int orientation,
                                                   void (*present)()) {
    (void)present;  // the stand-in draws nothing of its own; the application presents
    view.startRender();
    return std::make_unique<StandInContext>(width, height, orientation);
}

}  // namespace framework
