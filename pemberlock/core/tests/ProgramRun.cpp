/*
 * Runs another program as a child process and collects its exit code and its output. Standard
 * output and standard error share one pipe, read to its end before the child is waited for, so a
 * child with much output cannot block on a full pipe.
 */
#include "pemberlock/core/tests/ProgramRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace gametest {

std::string binFolder() {
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string self(path, static_cast<size_t>(n));
    return self.substr(0, self.find_last_of('/'));
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env) {
    std::string path = program;
    if (program.find('/') == std::string::npos && ::access((binFolder() + "/" + program).c_str(), X_OK) == 0)
        path = binFolder() + "/" + program;
    int fds[2];
    ProgramRun run;
    if (::pipe(fds) != 0) return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        // The pointers refer to path and args, which stay alive until execvp replaces the process.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(path.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program that cannot be executed gives 127; one ended by a signal gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

ProgramRun runShell(const std::string& commandLine) {
    return runProgram("/bin/sh", {"-c", commandLine});
}

}  // namespace gametest
