#include "engine/lang/Thread.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <sched.h>
#include <unistd.h>

#include "engine/lang/AutoreleasePool.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Log.h"
#include "engine/lang/ThreadInterruptedException.h"

namespace lang {

Thread::Thread(const Functor& body, bool joinable)
    : m_body(new Functor(body)), m_handle(), m_hasHandle(false), m_joinable(joinable) {
    int rc = pthread_create(&m_handle, nullptr, &Thread::executeThread, m_body);
    if (rc != 0) {
        delete m_body;
        m_body = nullptr;
        throw Exception(Format("Creating thread failed"));
    }
    m_hasHandle = true;
}

Thread::~Thread() {
    if (!m_hasHandle) return;
    // A thread cannot join itself (the last reference to a joinable thread
    // may be dropped by its own body); it is detached instead so that its
    // resources are still freed when it ends.
    if (m_joinable && !pthread_equal(m_handle, pthread_self())) {
        pthread_join(m_handle, nullptr);
    } else {
        pthread_detach(m_handle);
    }
    m_hasHandle = false;
}

void* Thread::executeThread(void* cell) {
    std::unique_ptr<Functor> body(static_cast<Functor*>(cell));
    try {
        AutoreleasePool pool;
        (*body)();
    } catch (const ThreadInterruptedException&) {
        // The body asked to end quietly.
    } catch (const std::exception& e) {
        log::write("", __FILE__, "executeThread", __LINE__, log::LEVEL_ERROR,
                   "Unhandled exception, terminating. Exception message: %s", e.what());
        fflush(stdout);
        std::terminate();
    } catch (...) {
        log::write("", __FILE__, "executeThread", __LINE__, log::LEVEL_ERROR,
                   "Unhandled exception, terminating");
        fflush(stdout);
        std::terminate();
    }
    return nullptr;
}

int Thread::getPriority() const {
    if (!m_hasHandle) return 0;
    int policy = 0;
    sched_param param{};
    pthread_getschedparam(m_handle, &policy, &param);
    return param.sched_priority;
}

void Thread::setPriority(int priority) {
    if (!m_hasHandle) return;
    int policy = 0;
    sched_param param{};
    pthread_getschedparam(m_handle, &policy, &param);
    param.sched_priority = priority;
    pthread_setschedparam(m_handle, policy, &param);
}

void Thread::sleep(uint32_t ms) {
    timespec t;
    t.tv_sec = ms / 1000;
    t.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    nanosleep(&t, nullptr);
}

void Thread::yield() {
    sched_yield();
}

int Thread::getProcessorCount() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace lang
