#pragma once

#include <pthread.h>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace lang {

// The engine's one lock type: recursive, so code that calls back into its own
// locked object on the same thread does not deadlock. Copies share one lock,
// which is destroyed with the last copy.
//
// Also meets the standard Lockable requirements (lock, unlock, try_lock), so
// std::lock_guard and std::unique_lock work with it; lang::MutexLock is the
// engine's own scoped guard.
class Mutex {
public:
    // The POSIX mutex, created with the recursive type.
    class MutexImpl : public Object {
    public:
        MutexImpl();
        ~MutexImpl() override;
        MutexImpl(const MutexImpl&) = delete;
        MutexImpl& operator=(const MutexImpl&) = delete;

        pthread_mutex_t mutex;
    };

    Mutex();

    void lock() { pthread_mutex_lock(&m_impl->mutex); }
    void unlock() { pthread_mutex_unlock(&m_impl->mutex); }
    // True when the mutex was free or already held by this thread and is now
    // locked; never blocks.
    bool tryLock() { return pthread_mutex_trylock(&m_impl->mutex) == 0; }
    bool try_lock() { return tryLock(); }

private:
    Ptr<MutexImpl> m_impl;
};

}  // namespace lang
