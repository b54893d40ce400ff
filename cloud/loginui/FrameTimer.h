#pragma once

#include <functional>
#include <memory>

namespace qcs::ui {

// A one-shot timer on the frame clock (the deferred call queue): the
// callback runs on the main thread once the delay in seconds of frame time
// has passed. Starting it again restarts it; stopping it or destroying it
// drops a pending firing. Main thread only.
class FrameTimer {
public:
    FrameTimer() = default;
    explicit FrameTimer(std::function<void()> callback) : m_callback(std::move(callback)) {}
    ~FrameTimer() { stop(); }
    FrameTimer(const FrameTimer&) = delete;
    FrameTimer& operator=(const FrameTimer&) = delete;

    void setCallback(std::function<void()> callback) { m_callback = std::move(callback); }
    void start(float seconds);
    void stop() { m_pending.reset(); }
    bool isRunning() const { return m_pending != nullptr; }

private:
    std::function<void()> m_callback;
    // The pending firing holds a weak reference to this: replacing it (a
    // restart) or dropping it (stop) disarms the firing already queued.
    std::shared_ptr<FrameTimer*> m_pending;
};

}  // namespace qcs::ui
