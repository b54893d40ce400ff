/*
 * Runs tasks on the process's first thread through the host's loop, or directly when there is no
 * loop.
 */
#include "engine/pf/MainThread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "engine/framework/linux/MainLoop.h"

namespace pf {

bool isMainThread() {
    // On Linux the first thread's id equals the process id.
    return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
}

void runOnMainThread(std::function<void()> task) {
    if (isMainThread()) {
        task();
        return;
    }
    runLaterOnMainThread(std::move(task));
}

void runLaterOnMainThread(std::function<void()> task) {
    if (framework::MainLoop* loop = framework::MainLoop::getCurrent()) {
        loop->runOnMainThread(std::move(task));
        return;
    }
    task();
}

}  // namespace pf
