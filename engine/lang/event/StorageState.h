#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "engine/lang/Ptr.h"
#include "engine/lang/event/Event.h"
#include "engine/lang/event/EventHandle.h"
#include "engine/lang/event/Link.h"
#include "engine/lang/event/StorageIndex.h"

namespace lang::event::detail {

template <class Sig>
class StorageState;

// The listeners of one event key, in connection order.
//
// Removals requested while a call of the key runs only mark the handle; the
// array is compacted when the outermost running call ends, so a listener may
// call the same key again, connect, or release links (its own included)
// without anything moving under a running call. A call is running while depth
// is above 0; state tells whether a handle was marked meanwhile.
template <class... P>
class StorageState<void(P...)> {
public:
    using Sig = void(P...);
    using Handle = EventHandle<Sig>;

    enum : int32_t { IDLE = 0, RUNNING_MARKED = 2 };

    std::vector<Ptr<Handle>> handles;
    int32_t state = IDLE;  // RUNNING_MARKED from a removal during a call to its compaction
    int32_t depth = 0;     // calls of this key running now (nested ones included)

    // Runs the listeners connected when the call starts. A listener that
    // throws ends the call; the exception passes on.
    void dispatch(std::add_lvalue_reference_t<P>... args) {
        if (handles.empty()) return;
        // The outermost call stores constants into depth: counting would make
        // each call wait on the previous one's store through memory, which
        // cost as much as a one-listener call itself. Nested calls count.
        if (depth == 0) [[likely]] {
            Outermost running(*this);
            run(args...);
        } else {
            Nested running(*this);
            run(args...);
        }
    }

    // The link closure's work for a new subscription.
    template <class F>
    void connect(Link* link, const F& function) {
        handles.push_back(Ptr<Handle>(new EventHandleOf<Sig, F>(link, function)));
    }

    // The link closure's work for a released subscription.
    void disconnect(Link* link) {
        for (std::size_t i = 0; i < handles.size(); ++i) {
            if (handles[i]->link != link) continue;
            if (depth > 0) {
                // The listener's function stays until the call ends: it may be
                // the one running now.
                handles[i]->mark();
                state = RUNNING_MARKED;
            } else {
                // Take the handle out before it dies: destroying the listener
                // may release further links of this key.
                Ptr<Handle> gone = std::move(handles[i]);
                handles.erase(handles.begin() + static_cast<std::ptrdiff_t>(i));
                gone = nullptr;
            }
            return;
        }
    }

private:
    // The first handle is read before anything can grow the array; the
    // later ones are re-read at every step, the array may have moved.
    [[gnu::always_inline]] void run(std::add_lvalue_reference_t<P>... args) {
        const std::size_t n = handles.size();
        Handle* h = handles[0].get();
        // A marked handle's invoke does nothing.
        h->invoke(*h, args...);
        for (std::size_t i = 1; i < n; ++i) {
            // Handles are never erased while a call runs, so this stays valid
            // even when the array grows under the listener.
            h = handles[i].get();
            h->invoke(*h, args...);
        }
    }

    // Removals marked during the call are carried out when the outermost
    // call ends, also when a listener's exception ends it.
    struct Outermost {
        StorageState& s;
        explicit Outermost(StorageState& state) : s(state) { s.depth = 1; }
        ~Outermost() {
            s.depth = 0;
            if (s.state == RUNNING_MARKED) [[unlikely]]
                s.compact();
        }
    };
    // Nested calls end with the outer call still running: depth stays above 0.
    struct Nested {
        StorageState& s;
        explicit Nested(StorageState& state) : s(state) { ++s.depth; }
        ~Nested() { --s.depth; }
    };

    void compact() {
        std::vector<Ptr<Handle>> gone;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < handles.size(); ++i) {
            if (handles[i]->link) {
                if (kept != i) handles[kept] = std::move(handles[i]);
                ++kept;
            } else {
                gone.push_back(std::move(handles[i]));
            }
        }
        handles.resize(kept);
        state = IDLE;
        // The array is consistent before any listener is destroyed.
        gone.clear();
    }
};

// The storage of one event kind and signature: key -> listeners. Entries are
// made on first listen and never removed, so their addresses stay valid until
// exit, when they are destroyed (their handles released, their links marked
// EVENT_GONE).
//
// Plain events keep their storage in the id index; sourced keys, which add a
// source address, in an ordered map.
template <class E>
class StorageMap {
public:
    using Key = typename E::Key;
    using State = StorageState<typename E::Signature>;

    State* find(const Key& key) {
        auto it = m_map.find(key);
        return it == m_map.end() ? nullptr : &it->second;
    }
    State* make(const Key& key) { return &m_map.try_emplace(key).first->second; }

private:
    std::map<Key, State> m_map;
};

template <class... P>
class StorageMap<Event<void(P...)>> {
public:
    using State = StorageState<void(P...)>;
    static_assert(sizeof(State) <= StorageIndex::STORAGE_SIZE && alignof(State) <= alignof(void*));

    // Each slot is cleared before its storage is destroyed, so a call made
    // meanwhile or afterwards finds nothing.
    ~StorageMap() {
        for (int32_t id : m_made) {
            StorageIndex::Slot& slot = storageIndex.at(id);
            State& state = stateIn(slot);
            slot.signature = nullptr;
            state.~State();
        }
    }

    static State* find(int32_t id) {
        StorageIndex::Slot& slot = storageIndex.find(id);
        return slot.signature == signature() ? &stateIn(slot) : nullptr;
    }

    // What every call of a plain event costs: an indexed load. A key nobody
    // ever listened to ends here.
    static void dispatch(int32_t id, std::add_lvalue_reference_t<P>... args) {
        StorageIndex::Slot& slot = storageIndex.find(id);
        if (slot.signature == signature()) stateIn(slot).dispatch(args...);
    }

    State* make(int32_t id) {
        StorageIndex::Slot& slot = storageIndex.at(id);
        if (slot.signature == signature()) return &stateIn(slot);
        // Ids are drawn once per event object, whose type fixes the signature.
        if (slot.signature != nullptr) throw std::logic_error("an event id is in use with another signature");
        m_made.reserve(m_made.size() + 1);
        State* state = new (slot.storage) State();
        slot.signature = signature();
        m_made.push_back(id);
        return state;
    }

private:
    static State& stateIn(StorageIndex::Slot& slot) {
        return *std::launder(reinterpret_cast<State*>(slot.storage));
    }
    // Names this signature in the slots; distinct per instance, constant, so
    // testing it needs no guard.
    static const void* signature() {
        static char tag;
        return &tag;
    }

    std::vector<int32_t> m_made;
};

// Listen, and sourced keys.
template <class E>
[[gnu::noinline]] StorageState<typename E::Signature>* getMappedStorage(const E& event, bool create) {
    static StorageMap<E> storage;
    if (auto* state = storage.find(event.key())) return state;
    if (!create) return nullptr;
    return storage.make(event.key());
}

template <class E>
inline StorageState<typename E::Signature>* getStorage(const E& event, bool create) {
    if constexpr (std::is_same_v<typename E::Key, int32_t>) {
        if (auto* state = StorageMap<E>::find(event.key())) return state;
        if (!create) return nullptr;
    }
    return getMappedStorage(event, create);
}

}  // namespace lang::event::detail
