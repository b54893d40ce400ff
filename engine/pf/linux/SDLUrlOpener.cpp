/*
 * Opens URLs through SDL and asks the desktop's xdg-mime tool whether a scheme has a handler. The
 * query is built from the URL's scheme and run as a child process, and a non-blank answer means
 * yes; a failed run counts as no.
 */
#include "engine/pf/linux/SDLUrlOpener.h"

#include <SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "engine/lang/Log.h"
#include "engine/lang/String.h"

extern char** environ;

namespace pf {

namespace {

// Runs argv (looked up on PATH) with standard output read back; false when
// it could not run or did not exit with 0.
bool runAndRead(const char* const argv[], std::string& out) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both pipe ends close on exec, but the copy made by dup2 does not, so the child keeps only
    // its standard output.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // The parent's write end must be closed by now, or the reads below would never reach end of
    // file.
    if (rc != 0) {
        ::close(pipeFds[0]);
        return false;
    }
    char buffer[512];
    for (;;) {
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Once 4096 bytes are held, further output is read but dropped, so the child does not
        // block on a full pipe.
        if (out.size() < 4096) out.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool SDLUrlOpener::open(const std::string& url) {
    if (SDL_OpenURL(url.c_str()) == 0) return true;
    lang::log::write("Launcher", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                     "The system did not open the URL: %s", SDL_GetError());
    return false;
}

bool SDLUrlOpener::canOpen(const std::string& url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string mime = "x-scheme-handler/" + lang::toLowerCase(url.substr(0, colon));
    const char* argv[] = {"xdg-mime", "query", "default", mime.c_str(), nullptr};
    std::string out;
    return runAndRead(argv, out) && !lang::trim(out).empty();
}

}  // namespace pf
