/*
 * Turns the command line into a HostOptions value and later applies its folders to the process.
 * parse() walks the arguments once, trying the built-in names before the registered ones, and
 * throws at the first bad one. Registered options live in one map shared by registerOption(),
 * parse() and usage(), so they must be entered before parsing. The folders take effect only in
 * applyRoots(), through environment variables.
 */
#include "engine/framework/linux/HostOptions.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "engine/io/AppFolders.h"
#include "engine/io/FileFormat.h"
#include "engine/lang/log/StdoutListener.h"

namespace framework {

namespace {

// Accepts the text only if strtoll consumed all of it: for "12px" it stops at the p, and the
// number is refused. A leading plus or space, which strtoll would accept, is refused too.
long long parseInteger(const std::string& option, const std::string& text, long long min, long long max) {
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || v < min || v > max || text[0] == '+' ||
        text[0] == ' ')
        throw std::invalid_argument(option + " wants a whole number from " + std::to_string(min) + " to " +
                                    std::to_string(max) + ", got \"" + text + "\"");
    return v;
}

// An empty folder leaves the variable as the environment had it. A relative one is joined to the
// current folder, so "data" given in /srv/game becomes /srv/game/data and no longer depends on
// later changes of folder.
void setRootVariable(const char* name, const std::string& folder) {
    if (folder.empty()) return;
    std::string absolute = folder;
    if (absolute[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) throw std::runtime_error("cannot read the current folder");
        absolute = std::string(cwd) + "/" + folder;
    }
    // The final 1 lets the command line replace a value already in the environment.
    setenv(name, absolute.c_str(), 1);
}

struct Registered {
    // The placeholder usage() prints after the name, not a value the user gave.
    std::string value;
    std::string summary;
};

std::map<std::string, Registered>& registered() {
    // Built on first use, so static initialisers in other source files can register whatever order
    // they run in.
    static std::map<std::string, Registered> options;
    return options;
}

}  // namespace

void HostOptions::registerOption(const std::string& name, const std::string& value, const std::string& summary) {
    // rfind from position 0 tests only the start of the name; the length test refuses a bare "--".
    if (name.rfind("--", 0) != 0 || name.size() < 3) throw std::invalid_argument("an option is named --name");
    registered().try_emplace(name, Registered{value, summary});
}

HostOptions HostOptions::parse(int argc, char** argv) {
    std::vector<std::string> args;
    // Starts at 1 to leave out the program's name.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return parse(args);
}

HostOptions HostOptions::parse(const std::vector<std::string>& args) {
    HostOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i on to the value, so the loop's own step then passes over it. The next argument
        // is taken as it stands: "--source-app --verbose" makes "--verbose" the source.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--frames") {
            o.frames = static_cast<int>(parseInteger(a, value(), 0, 1000000000));
        } else if (a == "--manual-clock") {
            // Zero is refused because a step of 0 means the manual clock is off. The upper bound
            // is one hour in microseconds.
            o.manualClockStep = static_cast<uint64_t>(parseInteger(a, value(), 1, 3600000000LL));
        } else if (a == "--screenshot") {
            o.screenshot = value();
            // Checked while parsing, so an unsupported file type is refused before a window opens.
            const int format = io::getFileFormat(o.screenshot);
            if (format != io::FileFormat::PNG && format != io::FileFormat::JPG && format != io::FileFormat::RAW)
                throw std::invalid_argument("--screenshot wants a .png, .jpg or .raw file, got \"" + o.screenshot +
                                            "\"");
        } else if (a == "--open-url") {
            const std::string& url = value();
            if (url.empty() || url.size() > kMaxURLLength)
                throw std::invalid_argument("--open-url wants a URL of 1 to " + std::to_string(kMaxURLLength) +
                                            " bytes");
            // Repeats add up here, while for the other options that take a value the last one
            // wins.
            o.openURLs.push_back(url);
        } else if (a == "--source-app") {
            o.sourceApplication = value();
        } else if (a == "--bundle") {
            o.bundleRoot = value();
        } else if (a == "--appdata") {
            o.appDataRoot = value();
        } else if (a == "--cache") {
            o.cacheRoot = value();
        } else if (a == "--size") {
            const std::string& s = value();
            // Splits at the first x: "800x600" gives "800" and "600". In "800x600x2" the second
            // part is "600x2", which parseInteger() refuses, as it does an empty part.
            const size_t x = s.find('x');
            if (x == std::string::npos) throw std::invalid_argument("--size wants WIDTHxHEIGHT, got \"" + s + "\"");
            o.windowWidth = static_cast<int>(parseInteger(a, s.substr(0, x), 1, 16384));
            o.windowHeight = static_cast<int>(parseInteger(a, s.substr(x + 1), 1, 16384));
        } else if (registered().count(a)) {
            // Reached only when no built-in name matched, so a registered option cannot replace a
            // built-in one.
            o.extra[a] = value();
        } else {
            throw std::invalid_argument("unknown option \"" + a + "\"");
        }
    }
    // The screenshot is of the last of a known number of frames.
    if (!o.screenshot.empty() && o.frames < 1)
        throw std::invalid_argument("--screenshot needs --frames N with N of at least 1 (the last frame is written)");
    return o;
}

std::string HostOptions::usage() {
    std::string text =
           "options:\n"
           "  --frames N             end after N frames\n"
           "  --manual-clock STEP_US each loop turn advances the clock STEP_US microseconds, without sleeping\n"
           "  --screenshot FILE.png  write the last frame to FILE (.png, .jpg or .raw)\n"
           "  --open-url URL         deliver URL to the application after start-up (repeatable)\n"
           "  --source-app ID        the application named as the URL's source\n"
           "  --bundle DIR           the bundle folder (packed game data)\n"
           "  --appdata DIR          the application-data folder\n"
           "  --cache DIR            the cache folder\n"
           "  --size WxH             the window in pixels (default 1136x640)\n"
           "  --verbose              show every log line (default: warnings and errors, or the level\n"
           "                         $TESSEL_LOG_LEVEL names: error, warning, info, debug, verbose)\n"
           "  --help                 this text\n";
    // The map keeps its keys sorted, so these lines come in name order, not in order of
    // registration.
    for (const auto& [name, r] : registered()) text += "  " + name + " " + r.value + "  " + r.summary + "\n";
    return text;
}

int HostOptions::terminalLogLevel(std::string* problem) const {
    if (verbose) return lang::log::LEVEL_VERBOSE;
    lang::log::Level level = lang::log::LEVEL_WARNING;
    const char* setting = std::getenv("TESSEL_LOG_LEVEL");
    // An unset or empty variable quietly keeps the default. The level is parsed before problem is
    // tested, so a caller that passes null still gets the level the variable names.
    if (setting && *setting && !lang::log::parseLevel(setting, level) && problem)
        *problem = std::string("TESSEL_LOG_LEVEL names no level (\"") + setting +
                   "\"; error, warning, info, debug or verbose): showing warnings and errors";
    return level;
}

// Changes the environment of the whole process, which child processes inherit. It throws if a
// relative folder is given and the current folder cannot be read.
void HostOptions::applyRoots() const {
    // Folders given here take the place of the defaults before those are
    // made, so nothing is created in the user's own folders.
    setRootVariable("TESSEL_BUNDLE_ROOT", bundleRoot);
    setRootVariable("TESSEL_APPDATA_ROOT", appDataRoot);
    setRootVariable("TESSEL_CACHE_ROOT", cacheRoot);
    io::initDefaultRoots();
}

}  // namespace framework
