#pragma once

#include "engine/lang/Mutex.h"

namespace lang {

// Holds a lang::Mutex for a scope: locked when made, unlocked when it ends,
// also when an exception passes.
class MutexLock {
public:
    explicit MutexLock(Mutex& mutex) : m_mutex(mutex) { m_mutex.lock(); }
    ~MutexLock() { m_mutex.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_mutex;
};

}  // namespace lang
