#include "engine/framework/linux/RenderContextFactory.h"

#include "engine/framework/linux/GLView.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/gr/gles2/GL_StateCache.h"
#include "engine/lang/Ptr.h"

namespace framework {

namespace {

// The host's view of the renderer's GL context: the frame loop's readiness
// and time, the OS services' size and orientation, and the context itself
// for the application.
class GLRenderContext : public RenderContext {
public:
    GLRenderContext(int width, int height, int orientation, void (*present)())
        : m_context(gr::gles2::GL_Context::create(width, height, orientation, present)) {}

    gr::Context* get() override { return m_context.get(); }
    bool isReady() override { return m_context->isReady(); }
    float getTime() override { return m_context->getTime(); }
    void setTime(float seconds) override { m_context->setTime(seconds); }
    void setSize(int width, int height) override { m_context->setSize(width, height); }
    int getWidth() override { return m_context->getWidth(); }
    int getHeight() override { return m_context->getHeight(); }
    int getOrientation() override { return m_context->getOrientation(); }
    void setOrientation(int orientation) override {
        m_context->setOrientation(gr::Context::OrientationType(orientation));
    }

private:
    lang::Ptr<gr::gles2::GL_Context> m_context;
};

}  // namespace

std::unique_ptr<RenderContext> createRenderContext(GLView& view, int width, int height, int orientation,
                                                   void (*present)()) {
    view.startRender();
    // The view draws into its window's own framebuffer.
    gr::gles2::GL_StateCache::defaultFramebuffer() = 0;
    return std::make_unique<GLRenderContext>(width, height, orientation, present);
}

}  // namespace framework
