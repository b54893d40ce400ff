/*
 * Runs the tessel program as a child process and collects its exit status and both outputs. The
 * binary is looked for beside the running test program; the child gets an empty standard input,
 * the adjusted environment and two temporary files as its outputs, which the parent reads once the
 * child has ended. When the binary is not there or the files can't be made, the CliRun comes back
 * as it was constructed.
 */
#include "testing/Cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

namespace {

// Everything the descriptor yields until its end.
std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return text;
    }
}

}  // namespace

std::string tesselCliPath() {
    std::error_code ec;
    // The link names the running executable, so a test in /build/bin looks for /build/bin/tessel
    // whatever the working directory is.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    const auto path = self.parent_path() / "tessel";
    return std::filesystem::exists(path, ec) ? path.string() : "";
}

CliRun runTessel(const std::vector<std::string>& args,
                 const std::vector<std::pair<std::string, std::string>>& env) {
    CliRun run;
    const std::string bin = tesselCliPath();
    if (bin.empty()) return run;
    // Both outputs go to temporary files, so neither pipe can fill up while the other is read.
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    std::string outName = folder + "/tessel-cli-out-XXXXXX", errName = folder + "/tessel-cli-err-XXXXXX";
    int out = mkstemp(outName.data());
    int err = mkstemp(errName.data());
    // The name goes at once, but the file lives on until its last descriptor is closed, so nothing
    // is left behind even if the test crashes.
    if (out >= 0) unlink(outName.c_str());
    if (err >= 0) unlink(errName.c_str());
    if (out < 0 || err < 0) {
        if (out >= 0) ::close(out);
        if (err >= 0) ::close(err);
        return run;
    }
    std::vector<std::string> argv{bin};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // The pointers lead into the strings of argv, which must not change from here until execv.
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    pid_t child = fork();
    if (child == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0) dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (const auto& [name, value] : env) {
            // The one-character value \x01 asks for the variable to be unset, which an empty
            // string could not express, since that is a valid value.
            if (value == "\x01")
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        execv(bin.c_str(), cargv.data());
        // Reached only when execv fails; 127 is also what a shell returns for a command it can't
        // find.
        _exit(127);
    }
    if (child > 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Parent and child share the file offset, which stands at the end of the child's output,
        // so it has to go back before reading.
        lseek(out, 0, SEEK_SET);
        lseek(err, 0, SEEK_SET);
        run.out = drain(out);
        run.err = drain(err);
    }
    ::close(out);
    ::close(err);
    return run;
}

}  // namespace testing_support
