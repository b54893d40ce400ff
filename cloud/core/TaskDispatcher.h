#pragma once

#include <deque>
#include <functional>

#include "engine/lang/Mutex.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/Thread.h"

namespace qcs {

// Runs background work of the cloud code one task after another on one
// worker thread that exists only while there is work: the task that finds
// the dispatcher idle starts a thread, which runs the queue in order and ends
// as soon as it finds the queue empty. Any thread may enqueue, a running task
// included (its task then runs next on the same worker). A task that throws
// a std::exception is logged ("Got exception: %s", tag "TaskDispatcher",
// WARNING) and the next one runs; an empty task fails so too.
//
// Normally a member of its owner, declared last so that it is destroyed
// first: its destructor refuses further tasks and waits until every task
// queued before has run, so the tasks may use the rest of their owner. A task
// must never destroy its own dispatcher (nothing could wait for it then): the
// process ends with a log line if one does.
//
// Tasks are copied in on the calling thread and destroyed on the worker,
// after they have run and outside the dispatcher's lock.
class TaskDispatcher : public lang::Object {
public:
    using Task = std::function<void()>;

    TaskDispatcher();
    ~TaskDispatcher() override;
    TaskDispatcher(const TaskDispatcher&) = delete;
    TaskDispatcher& operator=(const TaskDispatcher&) = delete;

    // Queues a copy of task. Once the destructor has begun, the task is
    // dropped without a message. When no worker thread can be started, the
    // task is dropped, the next enqueue tries to start one again, and the
    // thread layer's lang::Exception ("Creating thread failed") passes to
    // the caller.
    void enqueue(const Task& task);

protected:
    // Starts a joinable thread whose body is run(). A seam for tests that
    // need a start to fail.
    virtual lang::Ptr<lang::Thread> startWorker();
    // The worker's body: runs the queue until it finds it empty.
    void run();

private:
    // All four guarded by m_mutex. m_running: a worker has been started and
    // has not yet found the queue empty.
    bool m_running = false;
    bool m_stopped = false;
    lang::Mutex m_mutex;
    std::deque<Task> m_tasks;
    // The thread started last; kept after it ended until the next start
    // replaces it (joining it then, outside the lock) or the destructor
    // joins it.
    lang::Ptr<lang::Thread> m_worker;
};

}  // namespace qcs
