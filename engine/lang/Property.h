#pragma once

#include <cstdint>

#include "engine/lang/FastDelegate.h"
#include "engine/lang/ValueAccessorModifier.h"
#include "engine/lang/event/Events.h"

namespace lang {

// A typed value that can announce its changes: to its change delegate and
// through CHANGED keyed by the property's own address. Announcing is off
// until switched on; then setting a different value announces it once.
template <class T, class Access = ValueAccessorModifier<T>>
class Property {
public:
    using ValueType = T;
    using ChangeDelegate = FastDelegate<void(Property&)>;
    // (the property, the previous value); the property already holds the new one.
    using ChangedEvent = event::SourcedEvent<void(Property&, const T&)>;

    // The prototype of every property's change channel of this type (null
    // source); listen to changed() of a property.
    static inline const ChangedEvent CHANGED;

    enum : int32_t {
        NOTIFY = 1,      // change notification switched on
        ANNOUNCING = 2,  // a change of this property is being announced right now
    };

    Property() = default;
    explicit Property(const T& value) : m_access(value) {}

    const T& get() const { return m_access.get(); }
    operator const T&() const { return m_access.get(); }

    // Stores v; with notification on and a different value, calls the change
    // delegate and then the CHANGED listeners with the previous value. A change
    // made while this property's change is announced is stored, not announced.
    void set(const T& v);
    Property& operator=(const T& v) {
        set(v);
        return *this;
    }

    // This property's change channel.
    ChangedEvent changed() const { return CHANGED.withSource(this); }

    int32_t getFlags() const { return m_flags; }
    bool isNotificationEnabled() const { return (m_flags & NOTIFY) != 0; }
    void setNotificationEnabled(bool on) { m_flags = on ? (m_flags | NOTIFY) : (m_flags & ~NOTIFY); }

    const ChangeDelegate& getChangeDelegate() const { return m_delegate; }
    void setChangeDelegate(const ChangeDelegate& d) { m_delegate = d; }

private:
    Access m_access;
    int32_t m_flags = 0;
    ChangeDelegate m_delegate;
};

template <class T, class Access>
void Property<T, Access>::set(const T& v) {
    if (!(m_flags & NOTIFY)) {
        m_access.store(v);
        return;
    }
    if (v == m_access.get()) return;  // a NaN never equals, so it is always a change
    T previous = m_access.get();
    m_access.store(v);
    if (m_flags & ANNOUNCING) return;

    struct Announcing {
        int32_t& flags;
        explicit Announcing(int32_t& f) : flags(f) { flags |= ANNOUNCING; }
        ~Announcing() { flags &= ~ANNOUNCING; }
    } announcing(m_flags);
    if (m_delegate) m_delegate(*this);
    event::call(changed(), *this, previous);
}

}  // namespace lang
