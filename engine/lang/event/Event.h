#pragma once

#include <cstdint>

namespace lang::event {

namespace detail {
// The next event id: a process-wide counter starting at 1, never reused.
int32_t newEventId();
}  // namespace detail

template <class Sig>
class Event;

// A channel of one call signature, named by an id drawn when the event is
// made. A copy names the same channel.
template <class... P>
class Event<void(P...)> {
public:
    using Signature = void(P...);
    using Key = int32_t;

    Event() : m_id(detail::newEventId()) {}

    int32_t getId() const { return m_id; }
    Key key() const { return m_id; }

    // Moves this event to a fresh id, so that calls already posted for the
    // old one find no listener.
    void renew() { m_id = detail::newEventId(); }

private:
    int32_t m_id;
};

}  // namespace lang::event
