// The game's executable: the Linux host running PemberlockClassic.
// --headless runs it on SDL's offscreen video driver (no display needed);
// --input FILE plays scripted touches at a fixed time step (ScriptedInput);
// --profile FILE writes where the frames' time went (lang::FrameProfile).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/framework/linux/Host.h"
#include "engine/framework/linux/HostOptions.h"
#include "engine/lang/FrameProfile.h"
#include "pemberlock/app/ScriptedInput.h"
#include "pemberlock/core/GameApp.h"
#include "pemberlock/core/PemberlockClassic.h"

namespace {

std::unique_ptr<lang::FrameProfile> g_profile;
std::string g_profileFile;

// Before the first frame, so that a file that cannot be written ends the run
// at once rather than after it.
void startProfile(const framework::HostOptions& options) {
    const auto file = options.extra.find("--profile");
    if (file == options.extra.end()) return;
    if (!std::ofstream(file->second, std::ios::trunc))
        throw std::runtime_error(file->second + ": the frame profile cannot be written");
    g_profileFile = file->second;
    // Room for the frame times of the whole run, within the default's bound.
    size_t kept = lang::FrameProfile::kDefaultKeptFrames;
    if (options.frames > 0 && static_cast<size_t>(options.frames) < kept) kept = static_cast<size_t>(options.frames);
    g_profile = std::make_unique<lang::FrameProfile>(kept);
    g_profile->activate();
}

framework::App* createGame(framework::OSInterface* os, gr::Context* context) {
    const framework::Host* host = framework::Host::getCurrent();
    if (host) startProfile(host->getOptions());
    const auto& extra = host ? host->getOptions().extra : std::map<std::string, std::string>();
    const auto input = extra.find("--input");
    const auto state = extra.find("--state-out");
    if (input == extra.end() && state == extra.end()) return createApp(os, context);
    if (!context) return createApp(os, context);
    std::vector<ScriptedInput::Event> events;
    if (input != extra.end()) events = ScriptedInput::readEvents(input->second);
    return new ScriptedInput(context, os, std::move(events), state == extra.end() ? std::string() : state->second);
}

}  // namespace

int main(int argc, char** argv) {
    framework::HostOptions::registerOption("--input", "FILE",
                                           "  touches to play, \"FRAME down|move|up X Y [ID]\" a line; fixed 1/60 s frames; "
                                           "\"FRAME wait LIMIT TEXT\" holds the later lines until a log line "
                                           "with TEXT (fails after LIMIT frames), \"FRAME exit\" ends the run");
    framework::HostOptions::registerOption("--cloud", "URL",
                                           "  the cloud to play with (default: $TESSEL_CLOUD_URL, else the build's)");
    framework::HostOptions::registerOption("--state-out", "FILE", "write the objects' final state (float bits) to FILE");
    framework::HostOptions::registerOption(
        "--profile", "FILE",
        "at exit write fps, ms per frame (mean, p99, max) and the shares of frame time in game, physics, "
        "scripts and renderer to FILE as key=value lines (for unpaced frames add --manual-clock STEP_US, "
        "e.g. --manual-clock 16667 for 60 Hz)");
    std::vector<char*> args;
    bool headless = false;
    bool help = false;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--headless") == 0) {
            headless = true;
            continue;
        }
        if (i > 0 && std::strcmp(argv[i], "--help") == 0) help = true;
        args.push_back(argv[i]);
    }
    if (headless) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    int code = framework::hostMain(count, args.data(), framework::Game{&GameApp::configure, &createGame});
    if (g_profile) {
        lang::FrameProfile::deactivate();
        try {
            g_profile->write(g_profileFile);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            if (code == 0) code = 1;
        }
    }
    if (help) std::printf("  --headless           run without a display (SDL's offscreen video driver)\n");
    return code;
}
