// The game's executable: the Linux host running PemberlockClassic.
// --headless runs it on SDL's offscreen video driver (no display needed);
// --input FILE plays scripted touches at a fixed time step (ScriptedInput).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/framework/linux/Host.h"
#include "engine/framework/linux/HostOptions.h"
#include "pemberlock/app/ScriptedInput.h"
#include "pemberlock/core/GameApp.h"
#include "pemberlock/core/PemberlockClassic.h"

namespace {

framework::App* createGame(framework::OSInterface* os, gr::Context* context) {
    const framework::Host* host = framework::Host::getCurrent();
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
                                           "  touches to play, \"FRAME down|move|up X Y [ID]\" a line; fixed 1/60 s frames");
    framework::HostOptions::registerOption("--state-out", "FILE", "write the objects' final state (float bits) to FILE");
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
    const int code = framework::hostMain(count, args.data(), framework::Game{&GameApp::configure, &createGame});
    if (help) std::printf("  --headless           run without a display (SDL's offscreen video driver)\n");
    return code;
}
