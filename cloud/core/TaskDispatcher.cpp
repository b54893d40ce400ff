#include "cloud/core/TaskDispatcher.h"

#include <exception>
#include <utility>

#include "engine/lang/Functor.h"
#include "engine/lang/Log.h"
#include "engine/lang/MutexLock.h"

namespace qcs {

namespace {
// The dispatcher whose worker this thread is, while it runs its queue.
thread_local const TaskDispatcher* t_running = nullptr;
}  // namespace

TaskDispatcher::TaskDispatcher() = default;

TaskDispatcher::~TaskDispatcher() {
    if (t_running == this) {
        lang::log::write("TaskDispatcher", __FILE__, "~TaskDispatcher", __LINE__, lang::log::LEVEL_ERROR,
                         "A task destroyed its own dispatcher; its worker cannot wait for itself");
        std::terminate();
    }
    lang::Ptr<lang::Thread> worker;
    {
        lang::MutexLock lock(m_mutex);
        m_stopped = true;
        worker = std::move(m_worker);
    }
    // The last reference: joining waits until the worker has run every
    // queued task (it never looks at m_stopped).
    worker.reset();
}

lang::Ptr<lang::Thread> TaskDispatcher::startWorker() {
    return lang::Ptr<lang::Thread>(new lang::Thread(lang::Functor([this] { run(); }), true));
}

void TaskDispatcher::enqueue(const Task& task) {
    lang::Ptr<lang::Thread> previous;
    {
        lang::MutexLock lock(m_mutex);
        if (m_stopped) return;
        m_tasks.push_back(task);
        if (m_running) return;
        m_running = true;
        try {
            lang::Ptr<lang::Thread> started = startWorker();
            previous = std::move(m_worker);
            m_worker = std::move(started);
        } catch (...) {
            // Not running, so the queue held nothing before this task: drop
            // it, and let the next enqueue try to start a worker again.
            m_running = false;
            m_tasks.pop_back();
            throw;
        }
    }
    // The ended worker is joined outside the lock: its last steps (the
    // destruction of its last task) may take any lock without deadlocking.
    previous.reset();
}

void TaskDispatcher::run() {
    t_running = this;
    for (;;) {
        Task task;
        {
            lang::MutexLock lock(m_mutex);
            if (m_tasks.empty()) {
                // Seen empty and cleared in one critical section, so a task
                // queued after this always starts a new worker.
                m_running = false;
                break;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        try {
            task();
        } catch (const std::exception& e) {
            lang::log::write("TaskDispatcher", __FILE__, "operator()", __LINE__, lang::log::LEVEL_WARNING,
                             "Got exception: %s", e.what());
        }
    }
    // From here on the dispatcher may be gone: nothing below touches it.
    t_running = nullptr;
}

}  // namespace qcs
