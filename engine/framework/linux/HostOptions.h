#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace framework {

// The command line of the Linux host.
struct HostOptions {
    int frames = -1;                 // --frames N: end after N frames (-1: until closed)
    uint64_t manualClockStep = 0;    // --manual-clock STEP_US: each loop turn advances this, no sleeping
    std::string screenshot;          // --screenshot FILE.png: the last frame, read back (.png, .jpg, .raw)
    std::vector<std::string> openURLs;  // --open-url URL: delivered after start-up, in order
    std::string sourceApplication;   // --source-app ID: the source named with each URL
    std::string bundleRoot;          // --bundle DIR
    std::string appDataRoot;         // --appdata DIR
    std::string cacheRoot;           // --cache DIR
    int windowWidth = 1136;          // --size WxH: the window (and screen) in pixels
    int windowHeight = 640;
    bool help = false;               // --help
    bool verbose = false;            // --verbose: the terminal shows every log line
    // Values of the options other parts registered (registerOption), by name.
    std::map<std::string, std::string> extra;

    // Longest URL accepted from the command line.
    static constexpr size_t kMaxURLLength = 8192;

    // Throws std::invalid_argument naming the bad option.
    static HostOptions parse(const std::vector<std::string>& args);
    static HostOptions parse(int argc, char** argv);
    static std::string usage();

    // The highest log level the terminal shows: every level with --verbose,
    // else the level TESSEL_LOG_LEVEL names (error, warning, info, debug,
    // verbose or 0 to 5), else warnings and errors. A setting that names no
    // level is reported in problem (when given) and the default holds.
    int terminalLogLevel(std::string* problem = nullptr) const;

    // Lets a service of the host take an option of its own ("--name VALUE"),
    // found after parsing in extra["--name"]. Call before parse, e.g. from a
    // static initialiser; a name registered twice keeps the first text.
    static void registerOption(const std::string& name, const std::string& value, const std::string& summary);

    // Points the file layer's roots at the folders given (through the
    // TESSEL_*_ROOT variables), then sets them up.
    void applyRoots() const;
};

}  // namespace framework
