#pragma once

#include <thread>

namespace ads_test {

// Counts the socket connections the program opens, by thread: the program
// that links ConnectProbe.cpp has its own connect() in front of the C
// library's (libcurl's calls included), which counts, then connects.
namespace connect_probe {

// Counts from now on the calls made on thread watched apart from the others;
// both counts start at 0.
void watch(std::thread::id watched);
long onWatchedThread();
long onOtherThreads();

}  // namespace connect_probe

}  // namespace ads_test
