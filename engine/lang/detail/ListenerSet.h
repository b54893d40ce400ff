#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lang::detail {

// A process-wide set of listener pointers, ordered by address, that any thread
// may change while others dispatch.
//
// A dispatch walks an immutable snapshot outside the set's lock, but calls a
// listener of it only while that listener is still registered, and records
// the call while it runs. A removal therefore never has to wait for whole
// walks, only for the calls of the removed listener that other threads are
// making right now; once it returns, no thread starts a call of it again, so
// its owner may destroy it. Two threads that remove listeners from inside
// listeners of the same set do not wait for each other's walks.
//
// One wait cannot be honoured: a thread that removes the listener another
// thread is inside, while that other thread is itself blocked removing a
// listener this one is inside (directly or through a chain of such
// removals). Waiting there would never end, so the removal that closes the
// chain does not wait for the blocked thread; that thread returns into its
// listener only after the removal it waits for is satisfied.
template <class L>
class ListenerSet {
public:
    // No listener registered; one atomic load.
    bool empty() const { return m_count.load(std::memory_order_acquire) == 0; }

    // Adds l unless present. Returns true when the set was empty before.
    bool add(L* l) {
        std::lock_guard lock(m_mutex);
        if (isRegistered(l)) return false;
        auto next = std::make_shared<Items>();
        if (m_current) *next = *m_current;
        next->insert(std::upper_bound(next->begin(), next->end(), l, std::less<L*>()), l);
        const bool wasEmpty = !m_current;
        publish(std::move(next));
        return wasEmpty;
    }

    // Removes l when present, then waits until no other thread is inside l
    // (but see the class comment). Returns true when the set is empty then.
    bool remove(L* l) {
        std::unique_lock lock(m_mutex);
        if (!isRegistered(l)) return false;
        std::shared_ptr<Items> next;
        if (m_current->size() > 1) {
            next = std::make_shared<Items>();
            next->reserve(m_current->size() - 1);
            for (L* x : *m_current)
                if (x != l) next->push_back(x);
        }
        publish(std::move(next));

        Waiter self{std::this_thread::get_id(), l, {}};
        for (const Call* c : m_calls) {
            if (c->listener != l || c->thread == self.thread || contains(self.exempt, c->thread)) continue;
            std::vector<std::thread::id> visited;
            if (waitsOn(c->thread, self.thread, visited)) self.exempt.push_back(c->thread);
        }
        m_waiters.push_back(&self);
        m_changed.wait(lock, [&] { return !mustWait(self); });
        m_waiters.erase(std::find(m_waiters.begin(), m_waiters.end(), &self));
        return !m_current;
    }

    // Calls f(listener) for each listener of the current snapshot, in address
    // order, outside the lock, skipping those removed meanwhile. An exception
    // from f ends the walk and passes on.
    template <class F>
    void forEach(F&& f) {
        Call call{nullptr, std::this_thread::get_id()};
        std::shared_ptr<const Items> items;
        std::size_t next = 0;
        L* l;
        {
            std::lock_guard lock(m_mutex);
            if (!m_current) return;
            items = m_current;
            l = enter(*items, next, call);
        }
        // A throwing listener still ends its call.
        struct Guard {
            ListenerSet& set;
            Call& call;
            ~Guard() {
                if (!call.listener) return;
                std::lock_guard lock(set.m_mutex);
                set.leave(call);
            }
        } guard{*this, call};
        while (l) {
            f(l);
            std::lock_guard lock(m_mutex);
            leave(call);
            l = enter(*items, next, call);
        }
    }

private:
    using Items = std::vector<L*>;

    // One thread inside one listener; lives on that thread's stack.
    struct Call {
        L* listener;
        std::thread::id thread;
    };

    // A removal that waits; lives on the removing thread's stack.
    struct Waiter {
        std::thread::id thread;
        L* listener;
        // Threads inside the listener that are blocked on this one: fixed when
        // the wait starts, so only the removal closing a chain gives way.
        std::vector<std::thread::id> exempt;
    };

    static bool contains(const std::vector<std::thread::id>& ids, std::thread::id id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    // The rest is called with the lock held.

    bool isRegistered(L* l) const {
        return m_current && std::binary_search(m_current->begin(), m_current->end(), l, std::less<L*>());
    }

    void publish(std::shared_ptr<Items> next) {
        m_current = std::move(next);
        m_count.store(m_current ? static_cast<int>(m_current->size()) : 0, std::memory_order_release);
    }

    // The next listener of items from position next that is still
    // registered, recorded as called by this thread; null at the end.
    L* enter(const Items& items, std::size_t& next, Call& call) {
        while (next < items.size()) {
            L* l = items[next++];
            if (!isRegistered(l)) continue;
            m_calls.push_back(&call);  // first: if it throws, there is no call to end
            call.listener = l;
            return l;
        }
        return nullptr;
    }

    void leave(Call& call) {
        m_calls.erase(std::find(m_calls.begin(), m_calls.end(), &call));
        call.listener = nullptr;
        if (!m_waiters.empty()) m_changed.notify_all();
    }

    bool mustWait(const Waiter& w) const {
        for (const Call* c : m_calls) {
            if (c->listener == w.listener && c->thread != w.thread && !contains(w.exempt, c->thread))
                return true;
        }
        return false;
    }

    // Whether thread is blocked in a removal that waits, directly or through
    // other blocked removals, for target.
    bool waitsOn(std::thread::id thread, std::thread::id target,
                 std::vector<std::thread::id>& visited) const {
        if (contains(visited, thread)) return false;
        visited.push_back(thread);
        auto w = std::find_if(m_waiters.begin(), m_waiters.end(),
                              [&](const Waiter* x) { return x->thread == thread; });
        if (w == m_waiters.end()) return false;
        for (const Call* c : m_calls) {
            if (c->listener != (*w)->listener || c->thread == thread || contains((*w)->exempt, c->thread))
                continue;
            if (c->thread == target || waitsOn(c->thread, target, visited)) return true;
        }
        return false;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::shared_ptr<const Items> m_current;  // null while empty
    std::vector<Call*> m_calls;              // calls running now, on any thread
    std::vector<Waiter*> m_waiters;          // removals waiting now
    std::atomic<int> m_count{0};
};

}  // namespace lang::detail
