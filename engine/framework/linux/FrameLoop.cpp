/*
 * Drives the application from the main loop's frame source. start and stop tell the application
 * and listeners of the change and switch the source, whose ticks run frame and then the
 * after-frame callback. All of it shares the previous frame's time and the flag that marks a frame
 * in progress.
 */
#include "engine/framework/linux/FrameLoop.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "engine/framework/App.h"
#include "engine/framework/Events.h"
#include "engine/framework/RenderContext.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/lang/FrameProfile.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/Queue.h"

namespace framework {

FrameLoop::FrameLoop(MainLoop& loop) : m_loop(loop) {}

FrameLoop::~FrameLoop() = default;

int FrameLoop::frameInterval(int framerate) {
    if (framerate < 1) return 1;
    // Above 60 frames per second the division gives 0, which would be a busy loop.
    const int interval = 60 / framerate;
    // A rate of 30 gives 2, 45 gives 1, and 120 gives 0, raised to 1.
    return interval < 1 ? 1 : interval;
}

void FrameLoop::start() {
    if (m_resetTouches) m_resetTouches();
    if (m_app) {
        m_app->activate(true);
        lang::event::call(ACTIVATE, true);
        m_app->focus(true);
        lang::event::call(FOCUS, true);
    }
    if (m_loop.framesRunning()) return;
    m_loop.startFrames(frameInterval(m_framerate), [this] { tick(); });
}

void FrameLoop::stop() {
    if (m_resetTouches) m_resetTouches();
    // The source stops first, so the application hears it is inactive with no more frames due.
    m_loop.stopFrames();
    if (m_app) {
        m_app->activate(false);
        lang::event::call(ACTIVATE, false);
        m_app->focus(false);
        lang::event::call(FOCUS, false);
    }
}

bool FrameLoop::isRunning() const {
    return m_loop.framesRunning();
}

void FrameLoop::tick() {
    lang::FrameProfile::Frame profiled;
    if (!frame()) return profiled.discard();
    if (m_afterFrame) m_afterFrame();
}

bool FrameLoop::frame() {
    // Guards against a nested tick if code called during a frame runs the main loop again.
    if (m_insideUpdate || !m_loop.framesRunning()) return false;
    m_insideUpdate = true;
    try {
        const uint64_t now = m_loop.nowMicros();
        float dt = static_cast<float>(static_cast<int64_t>(now - m_oldTime)) * 0.000001f;
        // Stored before the readiness check, so time spent in skipped frames does not pile up in
        // the next step.
        m_oldTime = now;
        if (!m_context || !m_context->isReady()) {
            m_insideUpdate = false;
            return false;
        }
        // The signed difference turns negative if the stored time is ahead of the clock, and
        // becomes 0; a two-second stall advances the game by 0.1.
        if (dt < 0) {
            dt = 0;
        } else if (dt > 0.1f) {
            dt = 0.1f;
        }
        m_context->setTime(m_context->getTime() + dt);
        lang::event::process(dt);
        gr::Context* context = m_context->get();
        if (m_app) m_app->update(dt, context);
        lang::event::call(UPDATE, dt, context);
    } catch (const std::exception& e) {
        lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "Unhandled exception, terminating. Exception message: %s", e.what());
        // _Exit runs no destructors or exit handlers and need not flush stdio, so the log line is
        // flushed by hand.
        std::fflush(stdout);
        std::_Exit(EXIT_FAILURE);
    } catch (...) {
        lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR, "Unhandled exception, terminating");
        std::fflush(stdout);
        std::_Exit(EXIT_FAILURE);
    }
    m_insideUpdate = false;
    return true;
}

}  // namespace framework
