/*
 * Runs a program as a child, takes the first line it prints as its address, and ends it on request
 * or on destruction. The constructor returns only once that line has come, or throws after
 * cleaning up. A positive m_pid means the child has not been reaped yet; waitForExit sets it to -1
 * afterwards, so no later signal can hit a process that got the same number.
 */
#include "testing/cloud/CloudProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace localcloud {

namespace {

std::runtime_error failure(const std::string& what) {
    // Reads errno, so it must be called before anything else can change it.
    return std::runtime_error("CloudProcess: " + what + ": " + std::strerror(errno));
}

}  // namespace

CloudProcess::CloudProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& errorFile, std::chrono::milliseconds wait) {
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy dup2 makes as its standard
    // output does not inherit the flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw failure("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (!errorFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
    // The child starts with no signal blocked, whatever this thread blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    // The pointers lead into program and args, which outlive the spawn; the null marks the end.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int spawned = posix_spawn(&m_pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[1]);
    // With the write end closed here, a child that exits early gives end of file instead of a wait
    // until the deadline.
    m_out = pipeFds[0];
    if (spawned != 0) {
        ::close(m_out);
        // posix_spawn returns its error instead of setting errno. It is stored after the close,
        // which could overwrite it.
        errno = spawned;
        throw failure("cannot start " + program);
    }

    auto deadline = std::chrono::steady_clock::now() + wait;
    std::string line;
    while (line.find('\n') == std::string::npos) {
        // Worked out anew each round, so output arriving in small pieces cannot stretch the total
        // wait.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{m_out, POLLIN, 0};
        int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        char buffer[256];
        ssize_t n = ready > 0 ? ::read(m_out, buffer, sizeof buffer) : 0;
        // Covers timeout, end of file and errors alike. The destructor does not run when a
        // constructor throws, so the child and the pipe are dealt with here.
        if (n <= 0) {
            ::kill(m_pid, SIGKILL);
            waitForExit(std::chrono::seconds(60));
            ::close(m_out);
            throw std::runtime_error("CloudProcess: " + program + " printed no address" +
                                     (line.empty() ? std::string() : " (only \"" + line + "\")"));
        }
        line.append(buffer, static_cast<size_t>(n));
    }
    m_address = line.substr(0, line.find('\n'));
}

CloudProcess::~CloudProcess() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        waitForExit(std::chrono::seconds(60));
    }
    if (m_out >= 0) ::close(m_out);
}

int CloudProcess::terminate(int signal, std::chrono::milliseconds wait) {
    // Besides answering for a child already reaped, this keeps kill from being called with -1,
    // which addresses every process it may signal.
    if (m_pid <= 0) return -1;
    ::kill(m_pid, signal);
    int code = waitForExit(wait);
    // Code -1 with m_pid still positive means the wait ran out. The caller still gets -1, not the
    // code of the kill.
    if (code == -1 && m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        waitForExit(std::chrono::seconds(60));
    }
    return code;
}

int CloudProcess::waitForExit(std::chrono::milliseconds wait) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
        int status = 0;
        // waitpid has no time limit, so it is polled without blocking. The deadline is tested
        // afterwards, so even a zero wait looks once.
        pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_pid = -1;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            // A child ended by SIGKILL, number 9, gives 137.
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            return -1;
        }
        if (done < 0 && errno != EINTR) {
            m_pid = -1;
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace localcloud
