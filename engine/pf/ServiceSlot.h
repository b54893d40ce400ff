#pragma once

#include <mutex>
#include <utility>

#include "engine/lang/Ptr.h"

namespace pf {

// Where a facade finds the back end that talks to the platform: the desktop
// one, made on first use, unless a test (or a host option) put another in.
// Any thread may read or replace it; callers keep the pointer they got for
// the length of one operation, so a replacement never pulls it away.
template <class T>
class ServiceSlot {
public:
    using Factory = lang::Ptr<T> (*)();

    explicit ServiceSlot(Factory makeDefault) : m_makeDefault(makeDefault) {}
    ServiceSlot(const ServiceSlot&) = delete;
    ServiceSlot& operator=(const ServiceSlot&) = delete;

    lang::Ptr<T> get() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_current) m_current = m_makeDefault();
        return m_current;
    }

    // Null brings the default back at the next get().
    void set(lang::Ptr<T> backend) {
        lang::Ptr<T> old;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            old = std::move(m_current);
            m_current = std::move(backend);
        }
        // old is released here, outside the lock: its destructor may use the slot.
    }

private:
    std::mutex m_mutex;
    Factory m_makeDefault;
    lang::Ptr<T> m_current;
};

// The one slot of back end T in the process, defaulting to a new Desktop.
template <class T, class Desktop>
ServiceSlot<T>& serviceSlot() {
    static ServiceSlot<T> slot([] { return lang::Ptr<T>(new Desktop); });
    return slot;
}

}  // namespace pf

// Defines the static get() and set() of back-end interface T over its slot,
// whose default is a new Desktop. Use inside T's namespace.
#define PF_DEFINE_SERVICE_SLOT(T, Desktop)                                   \
    lang::Ptr<T> T::get() { return ::pf::serviceSlot<T, Desktop>().get(); } \
    void T::set(lang::Ptr<T> backend) { ::pf::serviceSlot<T, Desktop>().set(std::move(backend)); }
