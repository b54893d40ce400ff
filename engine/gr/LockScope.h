#pragma once

#include "engine/gr/ContextObject.h"
#include "engine/lang/Ptr.h"

namespace gr {

// Locks a resource for the life of the scope and unlocks it at the end,
// also when an exception leaves the scope.
class LockScope {
public:
    LockScope(ContextObject* object, int lockFlags) : m_object(object) {
        if (m_object) m_object->lock(lockFlags);
    }
    ~LockScope() {
        if (m_object) m_object->unlock();
    }
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;

private:
    lang::Ptr<ContextObject> m_object;
};

}  // namespace gr
