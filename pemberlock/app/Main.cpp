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

#include "cloud/ads/WebEndCard.h"
#include "engine/framework/linux/Host.h"
#include "engine/framework/linux/HostOptions.h"
#include "engine/lang/FrameProfile.h"
#include "engine/lang/Thread.h"
#include "engine/pf/video/FFmpegMovie.h"
#include "engine/pf/webview/WebViewBackend.h"
#include "engine/pf/webview/WpePageBackend.h"
#include "pemberlock/app/ScriptedInput.h"
#include "pemberlock/core/GameApp.h"
#include "pemberlock/core/PemberlockClassic.h"

namespace {

std::unique_ptr<lang::FrameProfile> g_profile;
// A blank page kept from the start: the engine's first page starts its web
// process, a few hundred ms of the main thread, which would otherwise fall
// in the frame that opens the first real page (the channel).
lang::Ptr<pf::WpePageBackend> g_warmPage;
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

// Videos decode for real in the game (tests of the player's logic keep the
// simulated movie); their sound plays on the game's own output.
framework::App* withVideo(framework::App* app) {
    pf::FFmpegMovie::install();
    // Video ads show their end cards in the web view where it draws pages
    // (on the headless page no one could see or close one: those ads fail).
    std::string why;
    if (pf::WebViewBackend::chosenEngine() == pf::WebViewBackend::Engine::WPE && pf::WpePageBackend::isAvailable(why)) {
        qcs::ads::WebEndCard::install();
        try {
            g_warmPage = new pf::WpePageBackend();
            g_warmPage->loadHTMLString("<html></html>", "");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "The web engine did not start a page: %s\n", e.what());
        }
    }
    GameApp* game = dynamic_cast<GameApp*>(app);
    pf::FFmpegMovie::setAudioOutputSource([game]() -> audio::AudioOutput* {
        if (!game || !game->getLuaResources()) return nullptr;
        return game->getLuaResources()->getResources().getAudioOutput();
    });
    return app;
}

framework::App* createGameApp(framework::OSInterface* os, gr::Context* context) {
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

framework::App* createGame(framework::OSInterface* os, gr::Context* context) {
    return withVideo(createGameApp(os, context));
}

}  // namespace

int main(int argc, char** argv) {
    framework::HostOptions::registerOption("--input", "FILE",
                                           "  touches to play, \"FRAME down|move|up X Y [ID]\" a line; fixed 1/60 s frames; "
                                           "\"FRAME wait LIMIT TEXT\" holds the later lines until a log line "
                                           "with TEXT (fails after LIMIT frames), \"FRAME type TEXT\" and \"FRAME key return|backspace\" "
                                           "type, \"FRAME shot NAME\" pictures the frame, \"FRAME exit\" ends the run");
    framework::HostOptions::registerOption("--cloud", "URL",
                                           "  the cloud to play with (default: $TESSEL_CLOUD_URL, else the build's)");
    framework::HostOptions::registerOption("--state-out", "FILE", "write the objects' final state (float bits) to FILE");
    framework::HostOptions::registerOption("--shots", "DIR",
                                           "  where the input's \"FRAME shot NAME\" pictures go (NAME.png); without it "
                                           "they are not written");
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
    // Players see real pages where the engine runs (TESSEL_WEB_ENGINE=headless opts out).
    pf::WebViewBackend::setDefaultEngine(pf::WebViewBackend::Engine::WPE);
    const int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    int code = framework::hostMain(count, args.data(), framework::Game{&GameApp::configure, &createGame});
    g_warmPage = nullptr;
    pf::FFmpegMovie::setAudioOutputSource(nullptr);
    pf::FFmpegMovie::uninstall();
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
    // A cloud request still on its worker may save to the registry: it ends
    // before the statics do.
    lang::Thread::waitForDetached(10000);
    return code;
}
