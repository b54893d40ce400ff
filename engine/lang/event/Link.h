#pragma once

#include <cstdint>
#include <functional>

#include "engine/lang/Object.h"

namespace lang::event {

// A subscription, returned by lang::event::listen. Releasing the last
// lang::Ptr to it disconnects the listener: at once, or at the end of the
// call of its event that is running.
class Link : public Object {
public:
    enum Status : int32_t {
        CONNECTED = 0,     // a handle for this link is in its event's storage
        DISCONNECTED = 1,  // no handle: a new or released link
        EVENT_GONE = 2,    // the handle was destroyed under the link (storage torn down at exit)
    };

    // Asked for a status, returns the new one; made by listen.
    using Closure = std::function<Status(Link*, Status)>;

    explicit Link(Closure closure) : m_closure(std::move(closure)), m_status(DISCONNECTED) {}
    ~Link() override;
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    void connect() { m_status = m_closure(this, CONNECTED); }
    Status getStatus() const { return m_status; }
    // The handle is gone; the link never touches the storage again.
    void invalidate() { m_status = EVENT_GONE; }

private:
    Closure m_closure;
    Status m_status;
};

}  // namespace lang::event
