#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/TaskDispatcher.h"
#include "engine/lang/Exception.h"
#include "testing/EventPump.h"
#include "testing/LogCapture.h"

namespace {

using namespace std::chrono_literals;
using qcs::TaskDispatcher;
using testing_support::pumpUntil;

// The kernel's id of the calling thread: ids are handed out in turn, so a
// new thread does not get the id of one that ended a moment ago.
pid_t threadId() {
    return gettid();
}

bool threadAlive(pid_t tid) {
    struct stat st;
    return stat(("/proc/self/task/" + std::to_string(tid)).c_str(), &st) == 0;
}

// What the tasks of a test saw, from any thread.
struct Trace {
    std::mutex lock;
    std::vector<int> order;
    std::vector<pid_t> threads;

    void add(int n) {
        std::lock_guard<std::mutex> guard(lock);
        order.push_back(n);
        threads.push_back(threadId());
    }
    size_t size() {
        std::lock_guard<std::mutex> guard(lock);
        return order.size();
    }
};

// A task whose copies are counted: enqueue copies a task only when it keeps
// it, so a task that reached no copy was dropped.
struct CountedCopy {
    std::atomic<int>* copies;
    std::atomic<int>* runs;
    CountedCopy(std::atomic<int>* c, std::atomic<int>* r) : copies(c), runs(r) {}
    CountedCopy(const CountedCopy& o) : copies(o.copies), runs(o.runs) { ++*copies; }
    void operator()() const { ++*runs; }
};

TEST(TaskDispatcherTest, TenTasksRunInOrderOnOneWorkerThatThenEnds) {
    TaskDispatcher dispatcher;
    Trace trace;
    for (int i = 0; i < 10; ++i) dispatcher.enqueue([&trace, i] { trace.add(i); });
    ASSERT_TRUE(pumpUntil([&] { return trace.size() == 10; }));

    EXPECT_EQ(trace.order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    const pid_t worker = trace.threads.front();
    EXPECT_NE(worker, threadId());
    for (pid_t t : trace.threads) EXPECT_EQ(t, worker);
    // No thread waits idle once the queue is empty.
    EXPECT_TRUE(pumpUntil([&] { return !threadAlive(worker); }));

    // The next burst starts a worker of its own.
    dispatcher.enqueue([&trace] { trace.add(10); });
    ASSERT_TRUE(pumpUntil([&] { return trace.size() == 11; }));
    EXPECT_NE(trace.threads.back(), worker);
}

TEST(TaskDispatcherTest, ATaskQueuedByATaskRunsNextOnTheSameWorker) {
    TaskDispatcher dispatcher;
    Trace trace;
    // The outer task queues its inner one only once its successor is
    // queued, however the threads are scheduled.
    std::promise<void> successorQueued;
    std::shared_future<void> queued = successorQueued.get_future().share();
    dispatcher.enqueue([&, queued] {
        trace.add(1);
        queued.wait();
        dispatcher.enqueue([&trace] { trace.add(3); });
        trace.add(2);
    });
    dispatcher.enqueue([&trace] { trace.add(4); });
    successorQueued.set_value();
    ASSERT_TRUE(pumpUntil([&] { return trace.size() == 4; }));
    // The inner task was queued behind the outer one's successor.
    EXPECT_EQ(trace.order, (std::vector<int>{1, 2, 4, 3}));
    for (pid_t t : trace.threads) EXPECT_EQ(t, trace.threads.front());
}

TEST(TaskDispatcherTest, AFailingTaskIsLoggedAndTheNextOneRuns) {
    struct Case {
        const char* name;
        TaskDispatcher::Task task;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"cloud failure", [] { throw qcs::CloudServiceException("x", 503); }, "Got exception: x"},
        {"engine exception", [] { throw lang::Exception(lang::Format("bad {0}", "thing")); },
         "Got exception: bad thing"},
        {"empty task", TaskDispatcher::Task(), "Got exception: bad_function_call"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::LogCapture log;
        TaskDispatcher dispatcher;
        std::atomic<bool> nextRan{false};
        dispatcher.enqueue(c.task);
        dispatcher.enqueue([&nextRan] { nextRan = true; });
        ASSERT_TRUE(pumpUntil([&] { return nextRan.load(); }));
        bool found = false;
        for (const auto& line : log.lines())
            if (line.tag == "TaskDispatcher" && line.level == 2 && line.function == "operator()" &&
                line.message == c.logged)
                found = true;
        EXPECT_TRUE(found);
    }
}

TEST(TaskDispatcherTest, TheDestructorRunsTheQueuedTasksAndDropsWhatTheyQueueMeanwhile) {
    std::atomic<bool> destroying{false};
    std::atomic<int> copies{0}, probeRuns{0}, lateRuns{0};
    Trace trace;
    auto* dispatcher = new TaskDispatcher;
    // Holds the worker until the destructor has begun: a probe it queues is
    // then dropped without being copied in.
    dispatcher->enqueue([&] {
        while (!destroying) std::this_thread::yield();
        for (;;) {
            const TaskDispatcher::Task probe = CountedCopy(&copies, &probeRuns);
            const int before = copies;
            dispatcher->enqueue(probe);
            if (copies == before) break;
            std::this_thread::yield();
        }
        trace.add(0);
    });
    for (int i = 1; i <= 5; ++i) dispatcher->enqueue([&trace, i] { trace.add(i); });
    dispatcher->enqueue([&] {
        const TaskDispatcher::Task late = CountedCopy(&copies, &lateRuns);
        dispatcher->enqueue(late);
    });

    destroying = true;
    delete dispatcher;

    EXPECT_EQ(trace.order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(lateRuns, 0);
}

// Its first start fails as a thread start fails when the system has no
// threads left.
class FailingFirstStart : public TaskDispatcher {
protected:
    lang::Ptr<lang::Thread> startWorker() override {
        if (m_failures++ == 0) throw lang::Exception(lang::Format("Creating thread failed"));
        return TaskDispatcher::startWorker();
    }

private:
    int m_failures = 0;
};

TEST(TaskDispatcherTest, AWorkerThatCannotStartDropsItsTaskAndTheNextEnqueueStartsOne) {
    FailingFirstStart dispatcher;
    Trace trace;
    EXPECT_THROW(dispatcher.enqueue([&trace] { trace.add(1); }), lang::Exception);
    dispatcher.enqueue([&trace] { trace.add(2); });
    dispatcher.enqueue([&trace] { trace.add(3); });
    ASSERT_TRUE(pumpUntil([&] { return trace.size() == 2; }));
    EXPECT_EQ(trace.order, (std::vector<int>{2, 3}));
}

// The owner's lock held around enqueue (as a cache holds its own) while the
// ending worker destroys a task whose state takes that lock: the enqueue
// must not wait for that worker.
TEST(TaskDispatcherTest, EnqueueUnderALockTheEndingWorkerNeedsDoesNotDeadlock) {
    struct Guard {
        std::mutex& ownerLock;
        std::atomic<bool>& entered;
        Guard(std::mutex& lock, std::atomic<bool>& flag) : ownerLock(lock), entered(flag) {}
        ~Guard() {
            entered = true;
            std::lock_guard<std::mutex> wait(ownerLock);
        }
    };
    std::mutex ownerLock;
    std::atomic<bool> entered{false}, released{false}, secondRan{false};
    TaskDispatcher dispatcher;

    std::unique_lock<std::mutex> held(ownerLock);
    {
        auto guard = std::make_shared<Guard>(ownerLock, entered);
        const TaskDispatcher::Task first = [guard, &released] {
            while (!released) std::this_thread::yield();
        };
        guard.reset();
        dispatcher.enqueue(first);
    }
    // Only the worker's copy is left: it dies on the worker after the run.
    released = true;
    ASSERT_TRUE(pumpUntil([&] { return entered.load(); }));

    auto second = std::async(std::launch::async, [&] { dispatcher.enqueue([&secondRan] { secondRan = true; }); });
    if (second.wait_for(60s) != std::future_status::ready) {
        ADD_FAILURE() << "enqueue is waiting for the worker that waits for the owner's lock";
        _exit(1);
    }
    held.unlock();
    EXPECT_TRUE(pumpUntil([&] { return secondRan.load(); }));
}

}  // namespace
