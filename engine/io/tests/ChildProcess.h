#pragma once

#include <csignal>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace io_test {

// Runs body in a forked child and returns what it reported: empty when all
// its checks held, else its description of what went wrong ("exit N" or
// "signal N" when it did not finish). For conditions a test cannot make in
// its own process, such as a file-size limit.
inline std::string inChild(const std::function<std::string()>& body) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return "pipe failed";
    pid_t child = fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::string report;
        try {
            report = body();
        } catch (const std::exception& e) {
            report = std::string("exception: ") + e.what();
        } catch (...) {
            report = "unknown exception";
        }
        size_t at = 0;
        while (at < report.size()) {
            ssize_t n = ::write(pipeEnds[1], report.data() + at, report.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        _exit(0);
    }
    ::close(pipeEnds[1]);
    std::string report;
    char buffer[1024];
    ssize_t n;
    while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return report + "signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return report + "exit " + std::to_string(WEXITSTATUS(status));
    return report;
}

// In a child: files may grow to at most bytes, and a write beyond fails with
// EFBIG instead of ending the process, as on a disk that is full.
inline void limitFileSize(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
}

// "" when a equals b, else a description for a child's report.
inline std::string expectEqual(const std::string& what, const std::string& got, const std::string& wanted) {
    if (got == wanted) return "";
    return what + ": got \"" + got + "\", wanted \"" + wanted + "\"\n";
}

}  // namespace io_test
