// The local cloud as a program of its own, for running the game or trying
// the client by hand:
//   tessel-cloud [--port N] [--state DIR] [--files DIR] [--secret-file FILE]
// Writes its development secret (DevelopmentRoute.h) to FILE, by default
// DIR/dev-secret, then prints its address on the first line of standard output, serves on the
// loopback address until SIGTERM or SIGINT, then saves its state and exits 0.
// It starts ready for the game and the developer CLI (PlaySetup.h).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pthread.h>
#include <string>

#include "engine/lang/Log.h"
#include "engine/lang/log/StdoutListener.h"
#include "testing/cloud/CloudServices.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/PlaySetup.h"

namespace {

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: tessel-cloud [--port N] [--state DIR] [--files DIR] [--secret-file FILE]\n"
                 "  --port N     the loopback port to serve on (0, the default: a free one)\n"
                 "  --state DIR  where the cloud keeps its state across runs (default: none, in memory only)\n"
                 "  --files DIR  files to serve on its file host (default: cloud-files beside this program,\n"
                 "               where the game's build puts its remote configuration)\n"
                 "  --secret-file FILE  where to write the development secret (mode 0600; default:\n"
                 "               DIR/dev-secret; without either, the development routes stay closed)\n"
                 "Prints http://127.0.0.1:PORT, serves until SIGTERM or SIGINT, then saves its state.\n"
                 "It starts with the channel's addresses pointing at itself and the game's hint video.\n"
                 "GET /dev/status lists the services; POST /dev/tokens mints an access token; both,\n"
                 "like every development route, need the secret in the header X-Dev-Secret.\n");
}

bool parsePort(const char* text, int& port) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 65535) return false;
    port = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    localcloud::LocalCloud::Options options;
    std::string files;
    bool filesGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--port" && i + 1 < argc) {
            if (!parsePort(argv[++i], options.port)) {
                std::fprintf(stderr, "tessel-cloud: bad port %s\n", argv[i]);
                return 2;
            }
        } else if (a == "--state" && i + 1 < argc) {
            options.stateDir = argv[++i];
            if (options.stateDir.empty()) {
                std::fprintf(stderr, "tessel-cloud: empty state folder\n");
                return 2;
            }
        } else if (a == "--secret-file" && i + 1 < argc) {
            options.devSecretFile = argv[++i];
            if (options.devSecretFile.empty()) {
                std::fprintf(stderr, "tessel-cloud: empty secret file name\n");
                return 2;
            }
        } else if (a == "--files" && i + 1 < argc) {
            files = argv[++i];
            filesGiven = true;
            if (!std::filesystem::is_directory(files)) {
                std::fprintf(stderr, "tessel-cloud: no folder %s\n", files.c_str());
                return 2;
            }
        } else {
            usage(stderr);
            return 2;
        }
    }
    if (!filesGiven) {
        std::error_code ec;
        const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec) files = (self.parent_path() / "cloud-files").string();
    }
    options.logRequests = true;
    options.journalLimit = 10000;

    // The signals are taken by sigwait below; blocked before any thread
    // starts, so that every thread inherits the mask and none is interrupted.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    lang::log::StdoutListener log(stderr);
    try {
        localcloud::LocalCloud cloud(options);
        localcloud::addCloudServices(cloud);
        cloud.start();
        if (cloud.devSecretFile().empty())
            lang::log::write("tessel-cloud", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                             "No --state or --secret-file: the development routes are closed to every caller");
        for (const std::string& problem : localcloud::setUpForPlay(cloud, files))
            lang::log::write("tessel-cloud", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING, "%s",
                             problem.c_str());
        std::printf("%s\n", cloud.address().c_str());
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stopSignals, &signal);
        cloud.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessel-cloud: %s\n", e.what());
        return 1;
    }
    return 0;
}
