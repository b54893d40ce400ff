#include "engine/lang/event/Link.h"

#include <atomic>

#include "engine/lang/event/Event.h"

namespace lang::event {

Link::~Link() {
    if (m_closure) m_status = m_closure(this, DISCONNECTED);
}

namespace detail {

int32_t newEventId() {
    // Atomic: members of objects draw ids at run time, possibly on workers.
    static std::atomic<int32_t> counter{1};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace detail

}  // namespace lang::event
