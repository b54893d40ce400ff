#pragma once

#include <type_traits>
#include <utility>

#include "engine/lang/Object.h"
#include "engine/lang/event/Link.h"

namespace lang::event::detail {

template <class Sig>
class EventHandle;

// One listener of one event key. The listener's function lives in the
// derived handle made for its type; a call reaches it through one function
// pointer, which a removal during a call points at a no-op, so that a call
// tests nothing per listener and the removed function stays intact until the
// call ends (it may be the one running).
template <class... P>
class EventHandle<void(P...)> : public Object {
public:
    using Invoke = void (*)(EventHandle&, std::add_lvalue_reference_t<P>...);

    EventHandle(Link* link, Invoke invoke) : link(link), invoke(invoke) {}
    ~EventHandle() override {
        if (link) link->invalidate();
    }
    EventHandle(const EventHandle&) = delete;
    EventHandle& operator=(const EventHandle&) = delete;

    // Marked for removal: calls skip it from now on.
    void mark() {
        link = nullptr;
        invoke = &skip;
    }

    Link* link;     // not counted; null once marked for removal
    Invoke invoke;  // runs the listener; skip once marked

private:
    static void skip(EventHandle&, std::add_lvalue_reference_t<P>...) {}
};

// The handle of a listener of type F.
template <class Sig, class F>
class EventHandleOf;

template <class F, class... P>
class EventHandleOf<void(P...), F> final : public EventHandle<void(P...)> {
public:
    using Base = EventHandle<void(P...)>;

    EventHandleOf(Link* link, const F& function) : Base(link, &run), function(function) {}

    F function;

private:
    // Each listener gets its own copy of a by-value argument, as a call of
    // a std::function of the signature would give it.
    static void run(Base& self, std::add_lvalue_reference_t<P>... args) {
        static_cast<EventHandleOf&>(self).function(static_cast<P>(args)...);
    }
};

}  // namespace lang::event::detail
