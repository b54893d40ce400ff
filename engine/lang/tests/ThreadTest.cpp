/*
 * Checks the mutex, signal and thread classes with real threads, child processes and measured
 * time. A lock is probed from a second thread, because its owner could simply take it again. The
 * thread tests turn on the flag given to the constructor: with true, dropping the last reference
 * from another thread waits for the body, and with false the body runs on and is awaited through
 * waitForDetached or at process exit. Long timeouts only bound a failing run.
 */
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/lang/Exception.h"
#include "engine/lang/Log.h"
#include "engine/lang/Mutex.h"
#include "engine/lang/MutexLock.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/Signal.h"
#include "engine/lang/Thread.h"
#include "engine/lang/ThreadInterruptedException.h"
#include "engine/lang/log/StdoutListener.h"

namespace {

using Clock = std::chrono::steady_clock;

// The cast cuts off fractions, so 19.9 ms counts as 19. The lower limits in the tests are
// therefore one below the time asked for.
long millisSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

TEST(MutexTest, RecursiveAndCopiesShareOneLock) {
    lang::Mutex m;
    lang::Mutex copy = m;
    m.lock();
    EXPECT_TRUE(m.tryLock());     // same thread: recursive
    EXPECT_TRUE(copy.tryLock());  // the copy is the same lock
    bool otherGot = true;
    // Needs another thread, as this one holds the lock and would get it again. The flag starts as
    // true, so the expected false can only come from tryLock.
    std::thread([&] { otherGot = copy.tryLock(); }).join();
    EXPECT_FALSE(otherGot);
    // Three holds were taken, one by lock and two by tryLock. Unlocking through either object
    // lowers the same count, so these two calls leave one hold.
    m.unlock();
    copy.unlock();
    std::thread([&] { otherGot = copy.tryLock(); }).join();
    EXPECT_FALSE(otherGot);  // still held once
    m.unlock();
    std::thread([&] {
        otherGot = copy.tryLock();
        // The hold belongs to this short-lived thread, so it has to be given back before the
        // thread ends.
        if (otherGot) copy.unlock();
    }).join();
    EXPECT_TRUE(otherGot);
}

TEST(MutexTest, GuardsSharedCounter) {
    lang::Mutex m;
    long counter = 0;
    std::thread threads[4];
    for (auto& t : threads) {
        t = std::thread([&] {
            for (int i = 0; i < 10000; ++i) {
                lang::MutexLock outer(m);
                lang::MutexLock inner(m);  // re-entered on the same thread
                // A plain long, so the total of 4 * 10000 = 40000 comes out only if the lock keeps
                // the threads apart.
                ++counter;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 40000);
}

TEST(SignalTest, SetSignalStaysSetUntilReset) {
    lang::Signal s(true);
    EXPECT_TRUE(s.wait(0));
    // A successful wait does not use up the signal, so a second one succeeds too.
    EXPECT_TRUE(s.wait(1000));
    s.reset();
    EXPECT_FALSE(s.wait(0));
    s.set();
    EXPECT_TRUE(s.wait(0));
}

TEST(SignalTest, WaitReturnsWhenSetByAnotherThread) {
    lang::Signal s(false);
    auto start = Clock::now();
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        s.set();
    });
    EXPECT_TRUE(s.wait(5000));
    // Taken before the join, so that only the wait is measured.
    long elapsed = millisSince(start);
    setter.join();
    EXPECT_GE(elapsed, 19);
    // Staying well under the 5000 ms timeout shows that set ended the wait.
    EXPECT_LT(elapsed, 4000);
}

TEST(SignalTest, WaitTimesOutAfterTheWholeTimeout) {
    lang::Signal s(false);
    auto start = Clock::now();
    EXPECT_FALSE(s.wait(100));
    EXPECT_GE(millisSince(start), 99);
}

TEST(SignalTest, SetWakesEveryWaiter) {
    lang::Signal s(false);
    std::atomic<int> woken{0};
    std::thread waiters[3];
    for (auto& t : waiters) t = std::thread([&] { woken += s.wait(10000) ? 1 : 0; });
    // Gives the waiters time to block. One that arrives later still succeeds, because the signal
    // stays set, so the count of 3 does not hang on this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    s.set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken.load(), 3);
}

TEST(ThreadTest, DestroyingJoinableThreadWaitsForBody) {
    std::atomic<bool> done{false};
    {
        // The Ptr holds the only reference, so the end of the block destroys the thread object and
        // waits out the 30 ms body. That also keeps done alive for as long as the body uses it.
        lang::Ptr<lang::Thread> t(new lang::Thread(lang::Functor([&done] {
                                                       lang::Thread::sleep(30);
                                                       done.store(true);
                                                   }),
                                                   true));
    }
    EXPECT_TRUE(done.load());
}

TEST(ThreadTest, DetachedThreadRunsOnAfterItsObjectIsGone) {
    // The body outlives the block that starts it, so both signals are shared and captured by value
    // instead of by reference.
    auto go = std::make_shared<lang::Signal>(false);
    auto finished = std::make_shared<lang::Signal>(false);
    {
        lang::Ptr<lang::Thread> t(new lang::Thread(lang::Functor([go, finished] {
                                                       if (go->wait(10000)) finished->set();
                                                   }),
                                                   false));
    }
    // The object is gone and the body is still waiting.
    EXPECT_FALSE(finished->wait(0));
    go->set();
    EXPECT_TRUE(finished->wait(10000));
}

// A worker nobody joins may still use the process's statics when main
// returns: the exit waits for it, so its work is done, not cut off mid-way.
TEST(ThreadTest, TheExitWaitsForDetachedWorkers) {
    // mkstemp writes the final name into this array, so it must be writable. The file exists from
    // then on, and the parent can open it even if the worker wrote nothing.
    char path[] = "/tmp/thread-exit-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string target = path;
        lang::Ptr<lang::Thread> worker(new lang::Thread(lang::Functor([target] {
            lang::Thread::sleep(300);
            FILE* f = fopen(target.c_str(), "w");
            if (f) fputs("done", f), fclose(f);
        }), false));
        worker = nullptr;
        // exit runs the exit handlers and static destructors, which _exit would skip. The worker
        // still has about 300 ms to sleep, so the text gets into the file only if the process
        // waits for it.
        exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    char text[8] = {};
    FILE* f = fopen(path, "r");
    ASSERT_NE(f, nullptr);
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    unlink(path);
    EXPECT_EQ(std::string(text, n), "done");
}

// A forked child has none of its parent's workers: its exit does not wait
// for them.
TEST(ThreadTest, AForkedChildDoesNotWaitForItsParentsWorkers) {
    auto go = std::make_shared<lang::Signal>(false);
    lang::Ptr<lang::Thread> worker(new lang::Thread(lang::Functor([go] { go->wait(20000); }), false));
    worker = nullptr;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // With a timeout of 0 this only asks whether detached workers are left. The parent's worker is
    // still waiting for go, so a count carried over by fork would give false and exit code 1.
    // _exit keeps the child from running the exit steps it inherited.
    if (child == 0) _exit(lang::Thread::waitForDetached(0) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    go->set();
    // Waits the worker out, so that it does not count in a later test.
    EXPECT_TRUE(lang::Thread::waitForDetached(5000));
}

TEST(ThreadTest, WaitingForDetachedWorkersTimesOutWhileOneRuns) {
    std::atomic<bool> release{false};
    lang::Ptr<lang::Thread> worker(new lang::Thread(lang::Functor([&release] {
        while (!release) lang::Thread::sleep(5);
    }), false));
    worker = nullptr;
    // The body loops until release is set, so these 50 ms must run out.
    EXPECT_FALSE(lang::Thread::waitForDetached(50));
    release = true;
    // The body reads the local release by reference, so the worker has to be finished before the
    // test returns.
    EXPECT_TRUE(lang::Thread::waitForDetached(5000));
}

TEST(ThreadTest, BodyIsAClone) {
    std::string seen;
    lang::Signal ran(false);
    {
        lang::Functor body([text = std::string("captured"), &seen, &ran] {
            seen = text;
            ran.set();
        });
        lang::Ptr<lang::Thread> t(new lang::Thread(body, true));
        // The thread was given a clone, so the functor passed in still holds its function.
        EXPECT_TRUE(static_cast<bool>(body));  // the creator keeps its own
    }
    // A timeout of 0 is enough: the end of the block has already waited for the body.
    EXPECT_TRUE(ran.wait(0));
    EXPECT_EQ(seen, "captured");
}

TEST(ThreadTest, InterruptionEndsQuietly) {
    struct Sink : lang::log::Listener {
        std::atomic<int> seen{0};
        void write(const lang::log::Entry&) override { seen.fetch_add(1); }
    } sink;
    lang::log::addListener(&sink);
    std::atomic<bool> after{false};
    {
        lang::Ptr<lang::Thread> t(new lang::Thread(lang::Functor([&after] {
                                                       // This exception type ends the body without a log
                                                       // entry and without ending the process, unlike the
                                                       // exceptions in the death test below.
                                                       throw lang::ThreadInterruptedException(
                                                           lang::Format("stop"));
                                                       after.store(true);
                                                   }),
                                                   true));
    }
    // The thread has been joined by now, so whatever it logged has been counted. The sink is a
    // local object and must be taken out before it goes.
    lang::log::removeListener(&sink);
    EXPECT_EQ(sink.seen.load(), 0);
    EXPECT_FALSE(after.load());
}

TEST(ThreadTest, JoinableThreadMayDropTheLastReferenceToItself) {
    struct Holder {
        lang::Ptr<lang::Thread> thread;
        lang::Signal started{false};
        lang::Signal done{false};
    };
    // The body holds its own reference to the holder, so the signals stay alive until it has
    // finished, even if the test returns first.
    auto holder = std::make_shared<Holder>();
    holder->thread = new lang::Thread(lang::Functor([holder] {
                                          // Waits until the creating thread has finished assigning
                                          // holder->thread, so that the two threads do not write
                                          // the pointer at the same time.
                                          holder->started.wait(10000);
                                          holder->thread = nullptr;  // joins itself: must detach instead
                                          holder->done.set();
                                      }),
                                      true);
    holder->started.set();
    EXPECT_TRUE(holder->done.wait(10000));
}

TEST(ThreadTest, PriorityAndProcessorCount) {
    lang::Signal release(false);
    // The body blocks on release, so the thread is still running while its priority is read and
    // set.
    lang::Ptr<lang::Thread> t(new lang::Thread(lang::Functor([&release] { release.wait(10000); }), true));
    int p = t->getPriority();
    t->setPriority(p);  // results are not examined; must not disturb the thread
    EXPECT_EQ(t->getPriority(), p);
    // Must come before the reference is dropped, which waits for the body and would otherwise sit
    // out its 10000 ms.
    release.set();
    t = nullptr;
    EXPECT_GE(lang::Thread::getProcessorCount(), 1);
}

TEST(ThreadTest, SleepSleepsAtLeastTheTime) {
    auto start = Clock::now();
    lang::Thread::sleep(25);
    EXPECT_GE(millisSince(start), 24);
    lang::Thread::yield();
}

// Lets a std::runtime_error or a plain int escape from a thread body. The log goes to stderr
// because EXPECT_DEATH matches its pattern against that stream.
void runThrowingThread(bool standard) {
    lang::log::StdoutListener toStderr(stderr);
    lang::Ptr<lang::Thread> t(new lang::Thread(lang::Functor([standard] {
                                                   if (standard) throw std::runtime_error("disk on fire");
                                                   throw 42;
                                               }),
                                               true));
    // Waits for the thread, so the listener is still in place when the exception is logged.
    t = nullptr;
}

TEST(ThreadDeathTest, UnhandledExceptionIsLoggedAndEndsProcess) {
    // In this style the child process runs the test program anew instead of carrying on from a
    // bare fork, which matters in a program that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(runThrowingThread(true),
                 "\\[ERROR\\]: Unhandled exception, terminating\\. Exception message: disk on fire");
    // An int carries no message text. The line feed in the pattern demands that the entry ends
    // right after "terminating".
    EXPECT_DEATH(runThrowingThread(false), "\\[ERROR\\]: Unhandled exception, terminating\n");
}

}  // namespace
