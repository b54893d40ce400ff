#pragma once

#include <functional>

namespace pf {

// The process's first thread, where SDL runs and the host's loop turns.
bool isMainThread();

// Runs task on the main thread: at once when called there, else handed to
// the host's main loop (it runs in the loop's next turn). With no loop at
// all it runs at once on the calling thread, since nothing would ever run it.
void runOnMainThread(std::function<void()> task);

// Runs task in the main loop's next turn, also when called on the main
// thread, as a platform callback would arrive; at once when there is no loop.
void runLaterOnMainThread(std::function<void()> task);

}  // namespace pf
