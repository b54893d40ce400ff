#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <type_traits>
#include <vector>

#include "engine/lang/Ptr.h"
#include "engine/lang/event/EventHandle.h"
#include "engine/lang/event/Link.h"

namespace lang::event::detail {

template <class Sig>
class StorageState;

// The listeners of one event key, in connection order.
//
// Removals requested while a call of the key runs only mark the handle; the
// array is compacted when the outermost running call ends, so a listener may
// call the same key again, connect, or release links (its own included)
// without anything moving under a running call.
template <class... P>
class StorageState<void(P...)> {
public:
    using Sig = void(P...);
    using Handle = EventHandle<Sig>;

    enum : int32_t { IDLE = 0, RUNNING = 1, RUNNING_MARKED = 2 };

    std::vector<Ptr<Handle>> handles;
    int32_t state = IDLE;
    int32_t depth = 0;  // calls of this key running now (nested ones included)

    // Runs the listeners connected when the call starts. A listener that
    // throws ends the call; the exception passes on.
    void dispatch(std::add_lvalue_reference_t<P>... args) {
        Running running(*this);
        const std::size_t n = handles.size();
        for (std::size_t i = 0; i < n; ++i) {
            // Handles are never erased while a call runs, so this stays valid
            // even when the array grows under the listener.
            Handle* h = handles[i].get();
            if (!h->link) continue;
            if (!h->function) throw std::bad_function_call();
            h->function(args...);
        }
    }

    // The link closure's work for a new subscription.
    void connect(Link* link, const std::function<Sig>& function) {
        handles.push_back(Ptr<Handle>(new Handle(link, function)));
    }

    // The link closure's work for a released subscription.
    void disconnect(Link* link) {
        for (std::size_t i = 0; i < handles.size(); ++i) {
            if (handles[i]->link != link) continue;
            if (depth > 0) {
                // The listener's function stays until the call ends: it may be
                // the one running now.
                handles[i]->link = nullptr;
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
    struct Running {
        StorageState& s;
        explicit Running(StorageState& state) : s(state) {
            if (s.depth++ == 0) s.state = RUNNING;
        }
        ~Running() {
            if (--s.depth > 0) return;
            if (s.state == RUNNING_MARKED) s.compact();
            s.state = IDLE;
        }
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
// made on first listen and never removed, so their addresses stay valid.
template <class E>
StorageState<typename E::Signature>* getStorage(const E& event, bool create) {
    static std::map<typename E::Key, StorageState<typename E::Signature>> storage;
    auto it = storage.find(event.key());
    if (it != storage.end()) return &it->second;
    if (!create) return nullptr;
    return &storage.try_emplace(event.key()).first->second;
}

}  // namespace lang::event::detail
