#include "engine/lang/Thread.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <sched.h>
#include <unistd.h>

#include "engine/lang/AutoreleasePool.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Log.h"
#include "engine/lang/ThreadInterruptedException.h"

namespace lang {

namespace {

// The detached threads still running. Never destroyed: the last of them
// may end after the statics.
struct Detached {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

Detached* g_detached = nullptr;

Detached& detached() {
    static std::once_flag made;
    std::call_once(made, [] {
        g_detached = new Detached;
        // A forked child has none of its parent's threads (and perhaps a
        // copy of a lock another thread held): it starts with a count of its
        // own.
        pthread_atfork(nullptr, nullptr, [] { g_detached = new Detached; });
    });
    return *g_detached;
}

void endDetached() {
    Detached& d = detached();
    std::lock_guard<std::mutex> lock(d.mutex);
    --d.running;
    d.ended.notify_all();
}

// What the new thread receives: its body, and whether it counts as detached.
struct Start {
    Functor* body;
    bool detached;
};

}  // namespace

Thread::Thread(const Functor& body, bool joinable)
    : m_body(new Functor(body)), m_handle(), m_hasHandle(false), m_joinable(joinable) {
    Start* start = new Start{m_body, !joinable};
    if (!joinable) {
        // Registered after the statics made so far, so the exit waits for the
        // workers before it destroys them.
        static std::once_flag atExit;
        std::call_once(atExit, [] {
            std::atexit([] {
                if (!waitForDetached(10000))
                    std::fprintf(stderr, "Exiting while worker threads still run\n");
            });
        });
        std::lock_guard<std::mutex> lock(detached().mutex);
        ++detached().running;
    }
    int rc = pthread_create(&m_handle, nullptr, &Thread::executeThread, start);
    if (rc != 0) {
        delete start;
        delete m_body;
        m_body = nullptr;
        if (!joinable) endDetached();
        throw Exception(Format("Creating thread failed"));
    }
    m_hasHandle = true;
}

bool Thread::waitForDetached(uint32_t ms) {
    Detached& d = detached();
    std::unique_lock<std::mutex> lock(d.mutex);
    return d.ended.wait_for(lock, std::chrono::milliseconds(ms), [&] { return d.running == 0; });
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
    const Start start = *static_cast<Start*>(cell);
    delete static_cast<Start*>(cell);
    // Ends the count after the body and what it holds are gone.
    struct Count {
        bool detached;
        ~Count() {
            if (detached) endDetached();
        }
    } count{start.detached};
    std::unique_ptr<Functor> body(start.body);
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
