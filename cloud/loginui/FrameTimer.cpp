#include "cloud/loginui/FrameTimer.h"

#include "engine/lang/event/Queue.h"

namespace qcs::ui {

void FrameTimer::start(float seconds) {
    m_pending = std::make_shared<FrameTimer*>(this);
    std::weak_ptr<FrameTimer*> armed = m_pending;
    lang::event::enqueue(seconds < 0 ? 0 : seconds, [armed] {
        std::shared_ptr<FrameTimer*> live = armed.lock();
        if (!live) return;
        FrameTimer* timer = *live;
        timer->m_pending.reset();
        // A copy: the callback may restart, reset or destroy the timer.
        std::function<void()> callback = timer->m_callback;
        if (callback) callback();
    });
}

}  // namespace qcs::ui
