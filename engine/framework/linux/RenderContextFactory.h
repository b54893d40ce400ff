#pragma once

#include <memory>

#include "engine/framework/RenderContext.h"

namespace framework {

class GLView;

// The one place where the rendering context is made over the GL view's
// context: the finishing step calls it when the view chose OpenGL ES 2, with
// the configured portrait size, the orientation and the present callback
// (Host::presentCallback). Until the renderer back end is built in it makes a
// StandInContext; then it wraps the back end's context made with the same
// arguments, and that context is what the game's factory receives.
std::unique_ptr<RenderContext> createRenderContext(GLView& view, int width, int height, int orientation,
                                                   void (*present)());

}  // namespace framework
