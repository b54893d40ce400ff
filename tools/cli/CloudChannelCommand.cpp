// tessel cloud channel: opens the video channel headless, as the game's
// channel service does, and prints what the scripts would be told, one call
// a line. The front page runs in the engine's headless page, the frame clock
// is a manual one (60 frames a second, as fast as the machine goes); the
// watch state is kept in the app-data folder between runs.
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cloud/channel/Channel.h"
#include "cloud/channel/ChannelConstants.h"
#include "cloud/channel/ChannelListener.h"
#include "cloud/channel/ChannelModel.h"
#include "cloud/channel/ChannelRequests.h"
#include "cloud/channel/ChannelStateFile.h"
#include "cloud/channel/ChannelView.h"
#include "cloud/channel/ChannelWebView.h"
#include "cloud/core/ClientSignature.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/identity/HalvernIdentity.h"
#include "engine/Settings.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/lang/event/Events.h"
#include "engine/pf/WebView.h"
#include "engine/pf/webview/NetworkPageLoader.h"
#include "tools/cli/CloudCommand.h"
#include "tools/cli/GivenTokenIdentity.h"

namespace {

constexpr uint64_t FRAME_MICROS = 1000000 / 60;
// Frame time allowed for each step: past the view's own time-out.
constexpr double STEP_SECONDS = 90;
constexpr int PAGE_TIMEOUT_MS = 30000;

int usage() {
    std::fprintf(
        stderr,
        "usage: tessel cloud channel [--token TOKEN] [--size WxH] [--video ID | --link URL] [--close] "
        "[--watched]\n");
    return 2;
}

bool parseSize(const std::string& text, int& width, int& height) {
    char extra = 0;
    return std::sscanf(text.c_str(), "%dx%d%c", &width, &height, &extra) == 2 && width > 0 && height > 0;
}

// Says each report as the scripts' callback of the same name, and keeps the
// watch state in the channel's private file.
class Printer : public channel::ChannelListener {
public:
    void onChannelLoadingFailed() override { say("onChannelLoadingFailed", ended); }
    void onChannelShown() override { say("onChannelShown", shown); }
    void onShowCredits() override {}
    void onChannelClosed() override { say("onChannelClosed", closed); }
    void onChannelCancelled() override { say("onChannelCancelled", ended); }
    void onNewChannelContentUpdated(int count) override {
        std::printf("onNewChannelContentUpdated %d\n", count);
        std::fflush(stdout);
    }
    std::string getChannelData() override {
        try {
            return m_file.load()->toString();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tessel cloud channel: the watch state cannot be read: %s\n", e.what());
            return std::string();
        }
    }
    void setChannelData(const std::string& data) override {
        try {
            m_file.save(channel::ChannelModel(data));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tessel cloud channel: the watch state cannot be saved: %s\n", e.what());
        }
    }

    bool shown = false;
    bool ended = false;
    bool closed = false;

private:
    void say(const char* call, bool& flag) {
        std::printf("%s\n", call);
        std::fflush(stdout);
        flag = true;
    }
    channel::ChannelStateFile m_file;
};

class Session {
public:
    // Pages come over the network on the page's workers, plain http only
    // from loopback and the cloud given.
    Session() {
        m_loop.useManualClock(FRAME_MICROS);
        pf::NetworkPageLoader::Options pages;
        pages.timeoutMs = PAGE_TIMEOUT_MS;
        const std::string cloudHost = pf::NetworkPageLoader::hostOf(cli::cloudServer());
        if (!cloudHost.empty()) pages.plainHttpHosts.push_back(cloudHost);
        pf::NetworkPageLoader::install(pages);
    }
    ~Session() { pf::NetworkPageLoader::uninstall(); }

    // Frames until done or the step's frame time has passed; workers get a
    // moment between frames.
    bool runUntil(const std::function<bool()>& done) {
        const uint64_t end = m_loop.nowMicros() + static_cast<uint64_t>(STEP_SECONDS * 1e6);
        while (!done() && m_loop.nowMicros() < end) {
            m_loop.turn(false);
            lang::event::process(FRAME_MICROS / 1e6f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

private:
    framework::MainLoop m_loop;
};

struct Options {
    int width = 320;
    int height = 480;
    std::string video, link;
    bool close = false;    // the page asks to close; a video plays to its end
    bool watched = false;  // print the watched videos at the end
};

int openChannel(const lang::Ptr<qcs::Identity>& identity, const Options& o) {
    Session session;
    Printer printer;
    lang::Ptr<channel::Channel> controller(new channel::Channel(&printer, nullptr, identity.get()));
    if (!o.link.empty())
        controller->openChannelViewWithUrl(o.link, o.width, o.height, "", "", "cli", false, "tessel", "");
    else
        controller->openChannelView("", o.width, o.height, "", "cli", false, "tessel", "", o.video,
                                    channel::DEFAULT_GROUP_ID);
    session.runUntil([&] { return printer.shown || printer.ended; });
    const bool shown = printer.shown;
    if (!shown && !printer.ended) std::fprintf(stderr, "tessel cloud channel: the channel did not open\n");
    channel::ChannelView* view = controller->getView();
    if (shown && o.close && view) {
        // The page asks to close, as its own close button does; a view
        // without a page closes when its video has ended.
        if (view->getWebView())
            view->getWebView()->getWebView()->getBackend()->evaluateScript(
                "callNativeFunction('Quilm.Platform.Channel.close')");
        if (session.runUntil([&] { return printer.closed && !controller->isChannelViewOpened(); }))
            std::printf("released\n");
    }
    if (o.watched)
        for (const std::string& id : controller->getModel()->getWatchedVideoIds())
            std::printf("watched %s\n", id.c_str());
    lang::Ptr<channel::ChannelRequests> requests(controller->getRequests());
    controller = nullptr;  // stores the watch state
    requests->waitUntilIdle(std::chrono::seconds(60));
    lang::event::process(0.0f);
    return shown ? 0 : 1;
}

int channelCommand(const std::vector<std::string>& args) {
    std::string token;
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--token" && i + 1 < args.size()) {
            token = args[++i];
        } else if (args[i] == "--size" && i + 1 < args.size()) {
            if (!parseSize(args[++i], o.width, o.height)) return usage();
        } else if (args[i] == "--video" && i + 1 < args.size()) {
            o.video = args[++i];
        } else if (args[i] == "--link" && i + 1 < args.size()) {
            o.link = args[++i];
        } else if (args[i] == "--close") {
            o.close = true;
        } else if (args[i] == "--watched") {
            o.watched = true;
        } else {
            return usage();
        }
    }
    if (!o.video.empty() && !o.link.empty()) return usage();
    if (cli::cloudServer().empty()) {
        std::fprintf(stderr, "tessel cloud channel: no cloud: give --server URL or set TESSEL_CLOUD_URL\n");
        return 2;
    }
    try {
        if (!token.empty())
            return openChannel(new cli::GivenTokenIdentity(cli::cloudServer(), "tessel", token), o);
        qcs::HalvernIdentity::Parameters parameters;
        parameters.serverUrl = cli::cloudServer();
        parameters.clientId = "tessel";
        parameters.clientVersion = "1.0";
        parameters.clientSecret = qcs::getClientCredential();
        parameters.locale = "en_US";
        qcs::HalvernIdentity identity(parameters);
        return openChannel(identity.getIdentity(), o);
    } catch (const qcs::CloudServiceException& e) {
        std::fprintf(stderr, "tessel cloud channel: %s (code %d)\n", e.what(), e.getErrorCode());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessel cloud channel: %s\n", e.what());
    }
    return 1;
}

}  // namespace

TESSEL_CLOUD_COMMAND_WITH_DETAILS(
    "channel", "[--token TOKEN] [--size WxH] [--video ID | --link URL] [--close] [--watched]",
    "opens the video channel headless and prints what the scripts would be told",
    std::string("--link URL opens the channel with a deep link, as the game does with a URL it is opened with:\n"
                "  SCHEME://zuruzov/video/ID[/group/GROUP]  plays the video ID (of GROUP), e.g. p://zuruzov/video/v1\n"
                "  SCHEME://zuruzov/channels/.../ID         plays the video ID (the link's last segment)\n"
                "  https://") +
        settings::kChannelWebHost + "/channels/.../ID, https://" + settings::kChannelCloudHost +
        "/channel/.../ID\n"
        "                                           the same, as the channel's web site and service write them\n"
        "  SCHEME://zuruzov/group/GROUP/channel/CHANNEL\n"
        "                                           opens the front page at CHANNEL of GROUP (\"%2F\" reads as \"/\")\n"
        "Any scheme will do. Ids are letters, digits and -_.~ (up to 128); a video link without one opens\n"
        "nothing. --video ID plays the video ID; --close has the front page close (a video plays to its end);\n"
        "--watched lists the watched videos kept in the --appdata folder.\n",
    channelCommand);
