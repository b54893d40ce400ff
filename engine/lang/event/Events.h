#pragma once

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/lang/Ptr.h"
#include "engine/lang/event/Event.h"
#include "engine/lang/event/Link.h"
#include "engine/lang/event/Queue.h"
#include "engine/lang/event/SourcedEvent.h"
#include "engine/lang/event/StorageState.h"

// Typed events. listen, call and the release of links belong to the main
// thread; other threads use post and postDelay, which only hand a function to
// the deferred call queue.
namespace lang::event {

namespace detail {

template <class E, class F, class... P>
Ptr<Link> listenImpl(const E& event, F function) {
    static_assert(std::is_invocable_v<F&, P...>, "the listener does not take the event's arguments");
    StorageState<void(P...)>* storage = getStorage(event, true);
    Ptr<Link> link(new Link([storage, function](Link* self, Link::Status requested) -> Link::Status {
        Link::Status status = self->getStatus();
        if (requested == Link::CONNECTED && status == Link::DISCONNECTED) {
            storage->connect(self, function);
            return Link::CONNECTED;
        }
        if (requested == Link::DISCONNECTED && status == Link::CONNECTED) {
            storage->disconnect(self);
            return Link::DISCONNECTED;
        }
        return status;
    }));
    link->connect();
    return link;
}

// The listener as kept: its own type, except that function and member
// pointers go into a std::function of the signature, so that a null one
// throws std::bad_function_call when called, as an empty std::function does.
template <class F, class... P>
auto listenerOf(F&& f) {
    using D = std::decay_t<F>;
    if constexpr (std::is_pointer_v<D> || std::is_member_pointer_v<D>)
        return std::function<void(P...)>(std::forward<F>(f));
    else
        return D(std::forward<F>(f));
}

template <class E, class... P>
void callImpl(const E& event, std::add_lvalue_reference_t<P>... args) {
    if constexpr (std::is_same_v<typename E::Key, int32_t>) {
        StorageMap<E>::dispatch(event.key(), args...);
    } else {
        StorageState<void(P...)>* storage = getStorage(event, false);
        if (storage) storage->dispatch(args...);
    }
}

// A function of no arguments holding copies of the key and of the values.
template <class E, class... P>
Function bindCall(const E& event, std::add_lvalue_reference_t<P>... args) {
    return [event, values = std::tuple<std::decay_t<P>...>(args...)]() mutable {
        std::apply([&event](auto&... v) { callImpl<E, P...>(event, v...); }, values);
    };
}

}  // namespace detail

// Subscribes f (any callable of the event's signature) and returns the link
// whose release ends the subscription.
template <class... P, class F>
Ptr<Link> listen(const Event<void(P...)>& event, F&& f) {
    auto listener = detail::listenerOf<F, P...>(std::forward<F>(f));
    return detail::listenImpl<Event<void(P...)>, decltype(listener), P...>(event, std::move(listener));
}
template <class... P, class F>
Ptr<Link> listen(const SourcedEvent<void(P...)>& event, F&& f) {
    auto listener = detail::listenerOf<F, P...>(std::forward<F>(f));
    return detail::listenImpl<SourcedEvent<void(P...)>, decltype(listener), P...>(event, std::move(listener));
}

// Runs, now and on this thread, the listeners connected when the call starts.
template <class... P>
void call(const Event<void(P...)>& event, std::type_identity_t<P>... args) {
    detail::callImpl<Event<void(P...)>, P...>(event, args...);
}
template <class... P>
void call(const SourcedEvent<void(P...)>& event, std::type_identity_t<P>... args) {
    detail::callImpl<SourcedEvent<void(P...)>, P...>(event, args...);
}

// Queues a call with copies of the arguments; it runs on the main thread in
// the next lang::event::process, to the listeners connected then. Any thread.
template <class... P>
void post(const Event<void(P...)>& event, std::type_identity_t<P>... args) {
    enqueue(0.0f, detail::bindCall<Event<void(P...)>, P...>(event, args...));
}
template <class... P>
void post(const SourcedEvent<void(P...)>& event, std::type_identity_t<P>... args) {
    enqueue(0.0f, detail::bindCall<SourcedEvent<void(P...)>, P...>(event, args...));
}

// The same, once delay seconds of frame time have passed.
template <class... P>
void postDelay(float delay, const Event<void(P...)>& event, std::type_identity_t<P>... args) {
    enqueue(delay, detail::bindCall<Event<void(P...)>, P...>(event, args...));
}
template <class... P>
void postDelay(float delay, const SourcedEvent<void(P...)>& event, std::type_identity_t<P>... args) {
    enqueue(delay, detail::bindCall<SourcedEvent<void(P...)>, P...>(event, args...));
}

}  // namespace lang::event
