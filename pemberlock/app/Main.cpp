// The game's executable: the Linux host running PemberlockClassic.
// --headless runs it on SDL's offscreen video driver (no display needed).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/framework/linux/Host.h"
#include "pemberlock/core/GameApp.h"
#include "pemberlock/core/PemberlockClassic.h"

int main(int argc, char** argv) {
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
    const int code = framework::hostMain(count, args.data(), framework::Game{&GameApp::configure, &createApp});
    if (help) std::printf("  --headless           run without a display (SDL's offscreen video driver)\n");
    return code;
}
