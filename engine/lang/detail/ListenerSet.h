#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lang::detail {

// The snapshots this thread is walking right now, so that a removal made from
// inside a listener does not wait for its own walk.
std::vector<const void*>& heldSnapshots();

// A process-wide set of listener pointers, ordered by address, that any thread
// may change while others dispatch. A dispatch walks an immutable snapshot, so
// listeners run outside the set's lock; a removal waits until no other thread
// is still walking a snapshot that holds the removed listener, so its owner
// may destroy it as soon as the removal returns.
template <class L>
class ListenerSet {
public:
    // No listener registered; one atomic load.
    bool empty() const { return m_count.load(std::memory_order_acquire) == 0; }

    // Adds l unless present. Returns true when the set was empty before.
    bool add(L* l) {
        std::unique_lock lock(m_mutex);
        const std::vector<L*>* items = m_current ? &m_current->items : nullptr;
        if (items && std::binary_search(items->begin(), items->end(), l, std::less<L*>())) return false;
        auto next = std::make_unique<Snapshot>();
        if (items) next->items = *items;
        next->items.insert(std::upper_bound(next->items.begin(), next->items.end(), l, std::less<L*>()), l);
        bool wasEmpty = !m_current;
        retire(std::move(m_current));
        m_current = std::move(next);
        m_count.store(static_cast<int>(m_current->items.size()), std::memory_order_release);
        return wasEmpty;
    }

    // Removes l when present. Returns true when the set became empty.
    bool remove(L* l) {
        std::unique_lock lock(m_mutex);
        if (!m_current) return false;
        const std::vector<L*>& items = m_current->items;
        auto it = std::lower_bound(items.begin(), items.end(), l, std::less<L*>());
        if (it == items.end() || *it != l) return false;
        std::unique_ptr<Snapshot> next;
        if (items.size() > 1) {
            next = std::make_unique<Snapshot>();
            next->items.reserve(items.size() - 1);
            for (L* x : items)
                if (x != l) next->items.push_back(x);
        }
        retire(std::move(m_current));
        m_current = std::move(next);
        m_count.store(m_current ? static_cast<int>(m_current->items.size()) : 0, std::memory_order_release);
        m_released.wait(lock, [&] { return !stillWalked(l); });
        return !m_current;
    }

    // Calls f(listener) for each listener of the current snapshot, in address
    // order, outside the lock. An exception from f ends the walk and passes on.
    template <class F>
    void forEach(F&& f) {
        Snapshot* s;
        {
            std::lock_guard lock(m_mutex);
            s = m_current.get();
            if (!s) return;
            ++s->users;
        }
        std::vector<const void*>& held = heldSnapshots();
        held.push_back(s);
        struct Release {
            ListenerSet* set;
            Snapshot* s;
            std::vector<const void*>& held;
            ~Release() {
                held.pop_back();
                set->release(s);
            }
        } release{this, s, held};
        for (L* l : s->items) f(l);
    }

private:
    struct Snapshot {
        std::vector<L*> items;
        int users = 0;
    };

    // Called with the lock held: keeps a replaced snapshot while walks use it.
    void retire(std::unique_ptr<Snapshot> old) {
        if (old && old->users > 0) m_retired.push_back(std::move(old));
    }

    void release(Snapshot* s) {
        std::lock_guard lock(m_mutex);
        --s->users;
        if (s == m_current.get()) return;
        if (s->users == 0) {
            for (auto it = m_retired.begin(); it != m_retired.end(); ++it) {
                if (it->get() == s) {
                    m_retired.erase(it);
                    break;
                }
            }
        }
        m_released.notify_all();
    }

    // Called with the lock held: whether another thread still walks a retired
    // snapshot holding l.
    bool stillWalked(L* l) const {
        const std::vector<const void*>& held = heldSnapshots();
        for (const auto& s : m_retired) {
            if (!std::binary_search(s->items.begin(), s->items.end(), l, std::less<L*>())) continue;
            int own = static_cast<int>(std::count(held.begin(), held.end(), s.get()));
            if (s->users > own) return true;
        }
        return false;
    }

    std::mutex m_mutex;
    std::condition_variable m_released;
    std::unique_ptr<Snapshot> m_current;  // null while empty
    std::vector<std::unique_ptr<Snapshot>> m_retired;
    std::atomic<int> m_count{0};
};

}  // namespace lang::detail
