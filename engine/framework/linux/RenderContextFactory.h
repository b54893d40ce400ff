#pragma once

#include <memory>

#include "engine/framework/RenderContext.h"

namespace framework {

class GLView;

// The one place where the rendering context is made over the GL view's
// context: the finishing step calls it when the view chose OpenGL ES 2, with
// the configured portrait size, the orientation and the present callback
// (Host::presentCallback). It makes the renderer's gr::gles2::GL_Context with
// the same arguments (landscape orientations exchange width and height) over
// the view's current GL context; get() of the result is what the game's
// factory receives, and the context's present() flushes the batcher and
// calls the callback.
std::unique_ptr<RenderContext> createRenderContext(GLView& view, int width, int height, int orientation,
                                                   void (*present)());

}  // namespace framework
