#pragma once

#include <chrono>
#include <csignal>
#include <string>
#include <sys/types.h>
#include <vector>

namespace localcloud {

// The program tessel-cloud run as a child process, for tests of the
// program itself and for end-to-end runs that need the cloud out of
// process:
//   CloudProcess cloud(TESSEL_CLOUD_PROGRAM, {"--port", "0", "--state", dir});
//   ... requests to cloud.address() ...
//   EXPECT_EQ(cloud.terminate(), 0);
class CloudProcess {
public:
    // Starts the program and reads its first line of standard output, the
    // address. Standard error goes to errorFile (appended) or, when empty,
    // to this process's own. Throws std::runtime_error when the program
    // cannot be started or says nothing within `wait` (then it is killed).
    CloudProcess(const std::string& program, const std::vector<std::string>& args, const std::string& errorFile = "",
                 std::chrono::milliseconds wait = std::chrono::seconds(60));
    // Kills the program when it still runs.
    ~CloudProcess();
    CloudProcess(const CloudProcess&) = delete;
    CloudProcess& operator=(const CloudProcess&) = delete;

    // "http://127.0.0.1:PORT", as the program printed it.
    const std::string& address() const { return m_address; }
    pid_t pid() const { return m_pid; }

    // Sends the signal and waits for the program to end: its exit code,
    // 128 + the signal's number when a signal ended it, -1 when it was still
    // running after `wait` (it is then killed).
    int terminate(int signal = SIGTERM, std::chrono::milliseconds wait = std::chrono::seconds(60));
    // Waits for the program to end by itself: as terminate(), without a signal.
    int waitForExit(std::chrono::milliseconds wait = std::chrono::seconds(60));

private:

    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_address;
};

}  // namespace localcloud
