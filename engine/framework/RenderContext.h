#pragma once

namespace gr {
class Context;
}

namespace framework {

// What the host itself asks of the rendering context: readiness and time for
// the frame loop, size and orientation for the OS services. The application
// draws through get(). The host makes it once, over the GL view, through
// createRenderContext (engine/framework/linux/RenderContextFactory.h).
class RenderContext {
public:
    virtual ~RenderContext() = default;

    // The context handed to the application's factory, App::update and
    // UPDATE listeners; null while no renderer back end is built in.
    virtual gr::Context* get() = 0;
    // Whether a frame may be drawn now; the frame loop skips the frame otherwise.
    virtual bool isReady() = 0;
    virtual float getTime() = 0;
    virtual void setTime(float seconds) = 0;
    // Exchanges the two for the landscape orientations (1 and 3).
    virtual void setSize(int width, int height) = 0;
    virtual int getWidth() = 0;
    virtual int getHeight() = 0;
    virtual int getOrientation() = 0;
    virtual void setOrientation(int orientation) = 0;
};

}  // namespace framework
