#pragma once

#include <cstddef>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace lang {

// Weak reference to a lang::Object: holds the object's liveness block, not a
// count, and tells whether the object still exists. Taking the first weak
// reference of an object allocates its block; objects without weak
// references pay nothing.
//
// get() and lock() read the object only after seeing it alive, so they must
// not race with the object's last release on another thread.
template <class T>
class WeakPtr {
public:
    WeakPtr() noexcept : m_p(nullptr), m_block(nullptr) {}
    WeakPtr(std::nullptr_t) noexcept : WeakPtr() {}
    WeakPtr(T* p) : m_p(p), m_block(p ? p->acquireLiveness() : nullptr) {}
    template <class U>
    WeakPtr(const Ptr<U>& p) : WeakPtr(static_cast<T*>(p.get())) {}
    WeakPtr(const WeakPtr& o) noexcept : m_p(o.m_p), m_block(o.m_block) {
        if (m_block) m_block->count.fetch_add(1, std::memory_order_relaxed);
    }
    WeakPtr(WeakPtr&& o) noexcept : m_p(o.m_p), m_block(o.m_block) {
        o.m_p = nullptr;
        o.m_block = nullptr;
    }
    ~WeakPtr() { Object::releaseLiveness(m_block); }

    WeakPtr& operator=(const WeakPtr& o) noexcept {
        if (o.m_block) o.m_block->count.fetch_add(1, std::memory_order_relaxed);
        Object::Liveness* old = m_block;
        m_p = o.m_p;
        m_block = o.m_block;
        Object::releaseLiveness(old);
        return *this;
    }
    WeakPtr& operator=(WeakPtr&& o) noexcept {
        if (this != &o) {
            Object::releaseLiveness(m_block);
            m_p = o.m_p;
            m_block = o.m_block;
            o.m_p = nullptr;
            o.m_block = nullptr;
        }
        return *this;
    }

    void reset() noexcept {
        Object::releaseLiveness(m_block);
        m_p = nullptr;
        m_block = nullptr;
    }

    // Whether the object still exists (false for a null reference).
    bool alive() const noexcept { return m_block && m_block->alive.load(std::memory_order_acquire) != 0; }

    // The object while it exists, else null. Does not count it.
    T* get() const noexcept { return alive() ? m_p : nullptr; }

    // A counted pointer to the object while it exists and is shared by at
    // least one lang::Ptr; null otherwise (an unshared object is never
    // adopted here, since dropping that pointer would delete it).
    Ptr<T> lock() const noexcept {
        if (!alive() || !m_p->tryAddReference()) return Ptr<T>();
        return Ptr<T>::adopt(m_p);
    }

    // The shared block, or null for a null reference.
    Object::Liveness* block() const noexcept { return m_block; }

private:
    T* m_p;
    Object::Liveness* m_block;
};

}  // namespace lang
