// The game's executable: the Linux host running PemberlockClassic.
// --headless runs it on SDL's offscreen video driver (no display needed).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/framework/RenderContext.h"
#include "engine/framework/linux/Host.h"
#include "engine/lang/Ptr.h"
#include "pemberlock/app/StandInScreen.h"
#include "pemberlock/core/GameApp.h"
#include "pemberlock/core/PemberlockClassic.h"

namespace {

lang::Ptr<gr::Context> g_standInScreen;

framework::App* createGame(framework::OSInterface* os, gr::Context* context) {
    if (!context) {
        framework::Host* host = framework::Host::getCurrent();
        framework::RenderContext* rc = host ? host->getContext() : nullptr;
        const auto orientation = static_cast<gr::Context::OrientationType>(rc ? rc->getOrientation() : 1);
        int width = rc ? rc->getWidth() : 1136;
        int height = rc ? rc->getHeight() : 640;
        // The context takes the portrait size and turns it for the landscape orientations.
        if (orientation == gr::Context::ORIENTATION_LANDSCAPE_RIGHT || orientation == gr::Context::ORIENTATION_LANDSCAPE_LEFT)
            std::swap(width, height);
        g_standInScreen = new StandInScreen(width, height, orientation);
        context = g_standInScreen.get();
    }
    return createApp(os, context);
}

}  // namespace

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
    const int code = framework::hostMain(count, args.data(), framework::Game{&GameApp::configure, &createGame});
    if (help) std::printf("  --headless           run without a display (SDL's offscreen video driver)\n");
    return code;
}
