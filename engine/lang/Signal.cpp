#include "engine/lang/Signal.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "engine/lang/Exception.h"
#include "engine/lang/Log.h"

namespace lang {

Signal::Impl::Impl() {
    int rc = pthread_mutex_init(&mutex, nullptr);
    if (rc != 0) throw Exception(Format("lang::Signal: pthread_mutex_init: {0}", rc));
    pthread_condattr_t attr;
    rc = pthread_condattr_init(&attr);
    if (rc != 0) {
        pthread_mutex_destroy(&mutex);
        throw Exception(Format("lang::Signal: pthread_condattr_init: {0}", rc));
    }
    // Time-outs are measured on the monotonic clock, so a change of the
    // calendar clock neither stretches nor cuts a wait.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    rc = pthread_cond_init(&condition, &attr);
    pthread_condattr_destroy(&attr);
    if (rc != 0) {
        pthread_mutex_destroy(&mutex);
        throw Exception(Format("lang::Signal: pthread_cond_init: {0}", rc));
    }
}

Signal::Impl::~Impl() {
    pthread_cond_destroy(&condition);
    pthread_mutex_destroy(&mutex);
}

Signal::Impl::Lock::Lock(Impl& impl, const char* operation) : m_impl(impl) {
    int rc = pthread_mutex_lock(&m_impl.mutex);
    if (rc != 0) {
        log::write("lang::Signal", __FILE__, "Lock", __LINE__, log::LEVEL_ERROR, "%s: pthread_mutex_lock: %d",
                   operation, rc);
        abort();
    }
}

Signal::Impl::Lock::~Lock() {
    pthread_mutex_unlock(&m_impl.mutex);
}

Signal::Signal(bool initiallySet) : m_impl(new Impl) {
    m_impl->flag.store(initiallySet ? 1 : 0);
}

Signal::~Signal() {
    delete m_impl;
}

void Signal::set() {
    Impl::Lock lock(*m_impl, "set");
    m_impl->flag.store(1);
    // Broadcast while holding the lock: a waiter that saw the flag clear is
    // already waiting and cannot miss this.
    pthread_cond_broadcast(&m_impl->condition);
}

void Signal::reset() {
    Impl::Lock lock(*m_impl, "reset");
    m_impl->flag.store(0);
}

bool Signal::wait(uint32_t timeoutMillis) {
    if (m_impl->flag.load()) return true;

    // One absolute deadline on the monotonic clock: spurious wake-ups only
    // shorten the time that is left.
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMillis / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMillis % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }

    Impl::Lock lock(*m_impl, "wait(timeout)");
    for (;;) {
        if (m_impl->flag.load()) return true;
        int rc = pthread_cond_timedwait(&m_impl->condition, &m_impl->mutex, &deadline);
        if (rc == ETIMEDOUT) return false;
        if (rc != 0) {
            log::write("lang::Signal", __FILE__, "wait", __LINE__, log::LEVEL_ERROR,
                       "wait(timeout): pthread_cond_wait: %d", rc);
            abort();
        }
    }
}

}  // namespace lang
