#pragma once

#include <cstddef>
#include <functional>
#include <utility>

#include "engine/lang/Object.h"

namespace lang {

// Intrusive strong pointer to a lang::Object (or a class derived from it).
// While it points at an object it holds exactly one of the object's counts;
// the Ptr that drops the last count deletes the object.
template <class T>
class Ptr {
public:
    using element_type = T;

    Ptr() noexcept : m_p(nullptr) {}
    Ptr(std::nullptr_t) noexcept : m_p(nullptr) {}
    Ptr(T* p) noexcept : m_p(p) {
        if (m_p) m_p->addReference();
    }
    Ptr(const Ptr& o) noexcept : m_p(o.m_p) {
        if (m_p) m_p->addReference();
    }
    template <class U>
    Ptr(const Ptr<U>& o) noexcept : m_p(o.get()) {
        if (m_p) m_p->addReference();
    }
    Ptr(Ptr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    template <class U>
    Ptr(Ptr<U>&& o) noexcept : m_p(o.detach()) {}

    ~Ptr() {
        if (m_p) m_p->releaseReference();
    }

    // The new target is counted before the old one is released, so assigning
    // a pointer to itself (or to something the old target owns) is harmless.
    Ptr& operator=(T* p) noexcept {
        if (p) p->addReference();
        T* old = m_p;
        m_p = p;
        if (old) old->releaseReference();
        return *this;
    }
    Ptr& operator=(const Ptr& o) noexcept { return *this = o.m_p; }
    template <class U>
    Ptr& operator=(const Ptr<U>& o) noexcept {
        return *this = static_cast<T*>(o.get());
    }
    Ptr& operator=(Ptr&& o) noexcept {
        if (this != &o) {
            T* old = m_p;
            m_p = o.m_p;
            o.m_p = nullptr;
            if (old) old->releaseReference();
        }
        return *this;
    }
    template <class U>
    Ptr& operator=(Ptr<U>&& o) noexcept {
        T* old = m_p;
        m_p = o.detach();
        if (old) old->releaseReference();
        return *this;
    }
    Ptr& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    void reset() noexcept {
        T* old = m_p;
        m_p = nullptr;
        if (old) old->releaseReference();
    }

    T* get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    // A Ptr that takes over a count the caller already holds on p (the
    // counterpart of detach); p's count is not changed.
    static Ptr adopt(T* p) noexcept {
        Ptr r;
        r.m_p = p;
        return r;
    }

    // Hands the count over to the caller and leaves this pointer null.
    T* detach() noexcept {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

    void swap(Ptr& o) noexcept { std::swap(m_p, o.m_p); }

private:
    T* m_p;
};

template <class T, class U>
bool operator==(const Ptr<T>& a, const Ptr<U>& b) noexcept {
    return a.get() == b.get();
}
template <class T, class U>
bool operator==(const Ptr<T>& a, const U* b) noexcept {
    return a.get() == b;
}
template <class T>
bool operator==(const Ptr<T>& a, std::nullptr_t) noexcept {
    return a.get() == nullptr;
}
template <class T, class U>
bool operator<(const Ptr<T>& a, const Ptr<U>& b) noexcept {
    return std::less<const void*>()(a.get(), b.get());
}

template <class T, class U>
Ptr<T> staticPtrCast(const Ptr<U>& p) noexcept {
    return Ptr<T>(static_cast<T*>(p.get()));
}
template <class T, class U>
Ptr<T> dynamicPtrCast(const Ptr<U>& p) noexcept {
    return Ptr<T>(dynamic_cast<T*>(p.get()));
}

}  // namespace lang

template <class T>
struct std::hash<lang::Ptr<T>> {
    std::size_t operator()(const lang::Ptr<T>& p) const noexcept { return std::hash<T*>()(p.get()); }
};
