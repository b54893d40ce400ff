#pragma once

#include <cstdint>
#include <functional>

namespace framework {

class App;
class MainLoop;
class RenderContext;

// The frame loop of the host: started when the application becomes active and
// stopped when it resigns, it runs one frame per tick of the loop's frame
// source: time step, deferred call queue, App::update, UPDATE listeners.
class FrameLoop {
public:
    explicit FrameLoop(MainLoop& loop);
    ~FrameLoop();
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    void setApp(App* app) { m_app = app; }
    void setContext(RenderContext* context) { m_context = context; }
    void setFramerate(int framerate) { m_framerate = framerate; }
    // Called at every start and stop (the view controller's resetTouches).
    void setTouchReset(std::function<void()> reset) { m_resetTouches = std::move(reset); }
    // Called after each frame that ran the application's update.
    void setAfterFrame(std::function<void()> afterFrame) { m_afterFrame = std::move(afterFrame); }

    // The time of the previous frame; the host sets it on activation so the
    // first frame gets a small step.
    void setPreviousTime(uint64_t micros) { m_oldTime = micros; }

    // Tells the application it is active and focused, then starts the frame
    // source unless it runs. Each call repeats the calls to the application.
    void start();
    // Stops the frame source, then tells the application it is inactive.
    void stop();
    bool isRunning() const;

    // One frame; false when it was skipped (re-entered, stopped, no context or
    // not ready). An exception escaping it is logged and ends the process.
    bool frame();
    bool isInsideUpdate() const { return m_insideUpdate; }

    // 60 / framerate for a frame rate of at least 1, else 1; never below 1.
    static int frameInterval(int framerate);

private:
    void tick();

    MainLoop& m_loop;
    App* m_app = nullptr;
    RenderContext* m_context = nullptr;
    int m_framerate = 60;
    uint64_t m_oldTime = 0;
    bool m_insideUpdate = false;
    std::function<void()> m_resetTouches;
    std::function<void()> m_afterFrame;
};

}  // namespace framework
