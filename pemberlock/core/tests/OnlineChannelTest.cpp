// The game's video channel driven from Lua ("QuilmChannel") against the
// local cloud on loopback: the front page in the headless page through the
// game's own page loader (no loader of the test's), videos as simulated
// movies, the watch state in the encrypted app-data file, deep links
// through the game's URL handling, the new-video rules under a clock of the
// test's own, the game paused while the view is open, and the channel's
// screen as our scripts draw it on the real GL context.
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cloud/channel/Channel.h"
#include "cloud/channel/ChannelAdPlacements.h"
#include "cloud/channel/ChannelConfiguration.h"
#include "cloud/channel/ChannelModel.h"
#include "cloud/channel/ChannelRequests.h"
#include "cloud/channel/ChannelSharingDialog.h"
#include "cloud/channel/ChannelVideoPlayer.h"
#include "cloud/channel/ChannelView.h"
#include "cloud/channel/ChannelWebView.h"
#include "cloud/loginui/MoviePlayerView.h"
#include "cloud/loginui/Window.h"
#include "cloud/socialui/SharingView.h"
#include "engine/framework/linux/Host.h"
#include "engine/framework/linux/HostOptions.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/io/FileFormat.h"
#include "engine/pf/WebView.h"
#include "engine/pf/video/SimulatedMovie.h"
#include "engine/pf/video/TSVideoPlayerDelegate.h"
#include "engine/pf/webview/HeadlessPageBackend.h"
#include "engine/pf/webview/WpePageBackend.h"
#include "pemberlock/core/Secrets.h"
#include "pemberlock/core/tests/OnlineGLGameTest.h"
#include "pemberlock/online/QuilmChannelService.h"
#include "testing/EventPump.h"
#include "testing/ImageCompare.h"
#include "testing/TempDir.h"
#include "testing/cloud/ChannelService.h"
#include "testing/cloud/ConfigurationService.h"

namespace {

using namespace std::chrono_literals;
using channel::Channel;
using localcloud::ScriptedAnswer;

constexpr uint64_t FRAME_MICROS = 1000000 / 60;

// The scripts' side of the channel: every callback a line in "heard".
const char* const kCallbacks =
    "heard = {}\n"
    "local function hear(s) heard[#heard + 1] = s end\n"
    "function takeHeard() local s = table.concat(heard, ',') heard = {} return s end\n"
    "function QuilmChannel.onChannelLoadingFailed() hear('failed') end\n"
    "function QuilmChannel.onChannelShown() hear('shown') end\n"
    "function QuilmChannel.onChannelClosed() hear('closed open=' .. tostring(QuilmChannel.isChannelViewOpened())) end\n"
    "function QuilmChannel.onChannelCancelled() hear('cancelled') end\n"
    "function QuilmChannel.onNewChannelContentUpdated(n) hear(string.format('count %d', n)) end\n"
    "function QuilmChannel.onRemoteNotificationReceived(p) hear('push ' .. p) end\n"
    "function QuilmChannel.notifyEventManager(name, t) hear(name .. ' ' .. t.type .. ' ' .. t.textString) end\n";

class OnlineChannel : public OnlineGameTest {
protected:
    void SetUp() override {
        OnlineGameTest::SetUp();
        loop.useManualClock(FRAME_MICROS);
        pf::SimulatedMovie::reset();
        Channel::s_failedUpdates = 0;
        cloud.service<localcloud::ConfigurationService>().setConfig(
            "", {{"channel.base_url", cloud.address() + "/channel/1.2/"},
                 {"channel.front_url", cloud.address() + "/channelfront/1.2/cinemaPanel"}});
        cloud.service<localcloud::ChannelService>().setList(
            "content", {{"content",
                         {{{"id", "known"}, {"contentUrl", "http://v.test/known.mp4"}, {"title", "Known"}},
                          {{"id", "other"}, {"contentUrl", "http://v.test/other.mp4"}, {"title", "Other"}}}}});
    }
    void TearDown() override {
        stopGame();
        channel::ChannelSharingDialog::setFactory(nullptr);
        channel::ChannelAdPlacements::setFactory(nullptr);
        pf::SimulatedMovie::reset();
        OnlineGameTest::TearDown();
    }

    // A game whose scripts have initialised the cloud, with the callbacks,
    // once the channel's first list has come in.
    void startChannel() {
        startGame();
        game->run(kCallbacks);
        game->run("native_initializeCloudServices()");
        ASSERT_NE(channel(), nullptr);
        ASSERT_TRUE(until([&] { return !channel()->getModel()->getContentVideoList().empty(); }));
    }
    // Ends the game once the channel's requests are done (the controller
    // stores the watch state as it goes).
    void stopGame() {
        if (!game) return;
        lang::Ptr<channel::ChannelRequests> requests;
        if (channel()) requests = channel()->getRequests();
        endGame();
        if (requests) {
            EXPECT_TRUE(requests->waitUntilIdle(60s));
        }
        lang::event::process(0);
    }
    std::shared_ptr<QuilmChannelService> service() {
        return game->lua().getCloudManager()->getService<QuilmChannelService>().lock();
    }
    Channel* channel() { return service()->getChannel(); }

    // Frames as the host runs them: the loop's turn (pages, timers), the
    // per-frame event, then the queue.
    void frame() {
        loop.turn(false);
        lang::event::call(framework::UPDATE, 1.0f / 60, nullptr);
        lang::event::process(1.0f / 60);
    }
    bool until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + testing_support::EVENT_WAIT_LIMIT;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            frame();
            std::this_thread::sleep_for(2ms);
        }
        return done();
    }
    bool heardSomething() {
        return until([&] { return game->eval("#heard > 0") == "true"; });
    }
    std::string heard() { return game->eval("takeHeard()"); }
    // The page asks to close, as its own close button does.
    void closeFromThePage() {
        channel::ChannelView* view = channel()->getView();
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->getWebView(), nullptr);
        view->getWebView()->getWebView()->getBackend()->evaluateScript(
            "callNativeFunction('Quilm.Platform.Channel.close')");
    }
    // What the test page's bridge was called with, a line a call.
    std::string pageReceived() {
        channel::ChannelView* view = channel()->getView();
        if (!view || !view->getWebView()) return std::string();
        return view->getWebView()->getWebView()->getBackend()->evaluateScript("received.join('\\n')").value_or("");
    }
    void openFront() {
        game->run("QuilmChannel.openChannelView('', 320, 480, '', 'menu')");
        ASSERT_TRUE(heardSomething());
        ASSERT_EQ(heard(), "shown,count 0");
    }
    void openAndClose() {
        openFront();
        closeFromThePage();
        ASSERT_TRUE(until([&] { return !channel()->isChannelViewOpened(); }));
        heard();
    }
    size_t requestsTo(const std::string& prefix) { return cloud.journal(prefix).size(); }

    // The page of the open view (null without one).
    pf::WebViewBackend* page() {
        channel::ChannelView* view = channel()->getView();
        if (!view || !view->getWebView()) return nullptr;
        return view->getWebView()->getWebView()->getBackend();
    }

    framework::MainLoop loop;
};

// A video as the front page hands it over when the player picks it.
const char* const kPickKnown =
    "send('Quilm.Platform.Channel.v2.openVideo({\"id\":\"known\",\"contentUrl\":\"http://v.test/known.mp4\","
    "\"title\":\"Known\",\"length\":600000})')";

TEST_F(OnlineChannel, TheGamesOwnLoaderBringsTheFrontPageAndAVideoPickedOnItPlays) {
    pf::SimulatedMovie::Script movie;
    movie.duration = 600;
    pf::SimulatedMovie::setDefaultScript(movie);
    startChannel();
    cloud.clearJournal();
    game->run("QuilmChannel.openChannelView('', 320, 480, '', 'menu')");
    ASSERT_TRUE(heardSomething());
    EXPECT_EQ(heard(), "shown,count 0");
    // The page came from the cloud's front route, once, off the main thread.
    EXPECT_EQ(requestsTo("/channelfront/1.2/cinemaPanel"), 1u);
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(page()->evaluateScript("document.title").value_or(""), "Channel");
    EXPECT_EQ(game->eval("QuilmChannel.channelScreen().state"), "shown");
    EXPECT_EQ(game->eval("QuilmChannel.channelScreen().title"), "Channel");

    page()->evaluateScript(kPickKnown);
    ASSERT_TRUE(until([&] { return channel()->getView()->getState() == channel::ChannelView::Playing; }));
    EXPECT_EQ(channel()->getView()->getCurrentVideo().id, "known");
    for (int i = 0; i < 120; ++i) frame();
    EXPECT_EQ(game->eval("QuilmChannel.channelScreen().state"), "playing");
    EXPECT_EQ(game->eval("QuilmChannel.channelScreen().video"), "Known");
    EXPECT_EQ(game->eval("QuilmChannel.channelScreen().seconds > 0"), "true");

    closeFromThePage();
    ASSERT_TRUE(heardSomething());
    EXPECT_EQ(heard(), "closed open=true");
    ASSERT_TRUE(until([&] { return !channel()->isChannelViewOpened(); }));
    EXPECT_EQ(game->eval("QuilmChannel.channelScreen().open"), "false");
}

TEST_F(OnlineChannel, AFrontPageThatNeverComesFailsTheOpenWhileTheFramesGoOn) {
    cloud.script("GET", "/channelfront/1.2/cinemaPanel", {ScriptedAnswer::slow(600s)});
    startChannel();
    game->run("QuilmChannel.openChannelView('', 320, 480, '', 'menu')");
    ASSERT_TRUE(until([&] { return requestsTo("/channelfront/1.2/cinemaPanel") == 1; }));
    // The request is out and stays out: every frame still returns at once
    // (a load in the turn would hold this loop until the cloud stops).
    for (int i = 0; i < 60; ++i) frame();
    ASSERT_NE(page(), nullptr);
    EXPECT_TRUE(static_cast<pf::HeadlessPageBackend*>(page())->isFetching());
    EXPECT_EQ(heard(), "");
    // The view gives up at its time-out (the loop's clock, a frame a turn)
    // and the page goes with its load still out.
    ASSERT_TRUE(heardSomething());
    EXPECT_EQ(heard(), "failed");
    ASSERT_TRUE(until([&] { return !channel()->isChannelViewOpened(); }));
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(heard(), "");
}

TEST_F(OnlineChannel, OpeningShowsTheFrontAndClosingReleasesTheViewOneTimerLater) {
    startChannel();
    EXPECT_EQ(game->eval("QuilmChannel.isChannelViewOpened()"), "false");
    game->run("QuilmChannel.openChannelView('', 320, 480, '', 'menu')");
    ASSERT_TRUE(heardSomething());
    EXPECT_EQ(heard(), "shown,count 0");
    EXPECT_EQ(game->eval("QuilmChannel.numOfNewContent()"), "0");
    EXPECT_EQ(channel()->getGroupId(), "ZuruzOv");
    EXPECT_EQ(channel()->getConfiguration()->getViewOptions().entryPoint, "menu");

    // While the view is open the game stays paused when it comes back.
    game->run("calls = {}");
    game->app().activate(false);
    game->app().activate(true);
    EXPECT_EQ(game->eval("table.concat(calls, ',')"), "gamePaused,gamePaused");
    EXPECT_TRUE(game->lua().getCloudManager()->isAnyServiceBusy());

    closeFromThePage();
    ASSERT_TRUE(heardSomething());
    // Closed is told while the view is still there; it goes one timer later.
    EXPECT_EQ(heard(), "closed open=true");
    ASSERT_TRUE(until([&] { return !channel()->isChannelViewOpened(); }));
    EXPECT_EQ(channel()->getState(), Channel::Released);
    EXPECT_EQ(game->eval("QuilmChannel.isChannelViewOpened()"), "false");
    game->run("calls = {}");
    game->app().activate(false);
    game->app().activate(true);
    EXPECT_EQ(game->eval("table.concat(calls, ',')"), "gamePaused,gameResumed");
}

TEST_F(OnlineChannel, TheGameClosesTheOpenChannelAsItsPagesCloseDoes) {
    startChannel();
    EXPECT_EQ(game->eval("QuilmChannel.closeChannelView()"), "false") << "nothing open to close";
    game->run("QuilmChannel.openChannelView('', 320, 480, '', 'menu')");
    ASSERT_TRUE(heardSomething());
    EXPECT_EQ(heard(), "shown,count 0");
    EXPECT_EQ(game->eval("QuilmChannel.closeChannelView()"), "true");
    ASSERT_TRUE(heardSomething());
    EXPECT_EQ(heard(), "closed open=true");
    ASSERT_TRUE(until([&] { return !channel()->isChannelViewOpened(); }));
    EXPECT_EQ(game->eval("QuilmChannel.closeChannelView()"), "false");
    EXPECT_FALSE(game->lua().getCloudManager()->isAnyServiceBusy());
}

TEST_F(OnlineChannel, APayloadsContentIsThePagesOpeningAndACancelDropsTheLoad) {
    startChannel();
    game->run("QuilmChannel.openChannelView('fi', 0, 0, '{\"service\": {\"id\": \"channel\", \"content\": \"c1\"}}', "
              "'push')");
    ASSERT_TRUE(heardSomething());
    EXPECT_EQ(heard(), "shown,count 0");
    // The page was handed the content as its opening.
    ASSERT_TRUE(until([&] { return pageReceived().find("v2.onInitialized") != std::string::npos; }));
    const std::string received = pageReceived();
    const size_t opening = received.find("opening");
    ASSERT_NE(opening, std::string::npos) << received;
    EXPECT_NE(received.substr(opening, 16).find("c1"), std::string::npos) << received;
    closeFromThePage();
    ASSERT_TRUE(until([&] { return !channel()->isChannelViewOpened(); }));
    heard();

    game->run("QuilmChannel.openChannelView('', 320, 480, '', 'menu') QuilmChannel.cancelChannelViewLoading()");
    ASSERT_TRUE(until([&] { return !channel()->isChannelViewOpened(); }));
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(heard(), "cancelled");
}

TEST_F(OnlineChannel, AWatchedVideoSurvivesARestartInTheEncryptedFile) {
    pf::SimulatedMovie::Script movie;
    movie.duration = 0.5;
    pf::SimulatedMovie::setDefaultScript(movie);
    startChannel();
    EXPECT_FALSE(channel()->getModel()->isVideoWatched("known"));
    game->lua().handleOpenUrl("p://zuruzov/video/known");
    ASSERT_TRUE(heardSomething());
    EXPECT_EQ(heard(), "shown");
    // The single video plays to its end and closes its view.
    ASSERT_TRUE(until([&] { return !channel()->isChannelViewOpened(); }));
    EXPECT_TRUE(channel()->getModel()->isVideoWatched("known"));
    stopGame();

    const std::string stored = folders.readAppDataFile("channel.json");
    EXPECT_EQ(stored.find("known"), std::string::npos);  // not in the clear
    EXPECT_NE(folders.readSave("channel.json").find("\"known\""), std::string::npos);

    startChannel();
    EXPECT_TRUE(channel()->getModel()->isVideoWatched("known"));
    EXPECT_FALSE(channel()->getModel()->isVideoWatched("other"));
}

TEST_F(OnlineChannel, ADamagedFileGivesAnEmptyStateAndIsKeptAside) {
    const struct {
        const char* what;
        bool encrypted;  // with the save-data key
        std::string bytes;
    } cases[] = {
        {"not whole blocks", false, "cut short"},
        {"whole blocks of noise", false, std::string(64, '\x5a')},
        {"decrypts to no JSON", true, "{\"watchedVideos\": {\"seen\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folders.appData());
        std::filesystem::create_directories(folders.appData());
        if (c.encrypted)
            folders.addSave("channel.json", c.bytes);
        else
            folders.addAppDataFile("channel.json", c.bytes);
        const std::string original = folders.readAppDataFile("channel.json");
        gametest::LogRecorder log;
        startChannel();
        EXPECT_FALSE(channel()->getModel()->hasWatchedVideos());
        EXPECT_FALSE(channel()->getModel()->hasNewVideosInfo());
        EXPECT_FALSE(folders.hasAppDataFile("channel.json"));
        ASSERT_TRUE(folders.hasAppDataFile("channel.json.corrupt"));
        EXPECT_EQ(folders.readAppDataFile("channel.json.corrupt"), original);
        EXPECT_FALSE(log.contains(c.bytes));
        stopGame();
        // The next save is a fresh state; the damaged one stays aside.
        EXPECT_NE(folders.readSave("channel.json").find("contentVideos"), std::string::npos);
        EXPECT_EQ(folders.readAppDataFile("channel.json.corrupt"), original);
    }
}

TEST_F(OnlineChannel, AKnownVideoLinkPlaysWithoutARequestAndAnUnknownOneFetchesOnce) {
    pf::SimulatedMovie::Script movie;
    movie.duration = 600;
    pf::SimulatedMovie::setDefaultScript(movie);
    startChannel();
    cloud.clearJournal();
    game->lua().handleOpenUrl("p://zuruzov/video/known");
    ASSERT_TRUE(heardSomething());
    EXPECT_EQ(heard(), "shown");
    EXPECT_EQ(channel()->getView()->getCurrentVideo().id, "known");
    EXPECT_EQ(channel()->getView()->getState(), channel::ChannelView::Playing);
    EXPECT_EQ(requestsTo("/channel/1.2/content/videos"), 0u);

    // The cloud has a video the stored list does not: one request for it.
    cloud.service<localcloud::ChannelService>().setList(
        "content", {{"content", {{{"id", "fresh"}, {"contentUrl", "http://v.test/fresh.mp4"}}}}});
    game->lua().handleOpenUrl("p://zuruzov/video/fresh");
    ASSERT_TRUE(until([&] { return channel()->getView()->getCurrentVideo().id == "fresh"; }));
    EXPECT_EQ(requestsTo("/channel/1.2/content/videos/"), 1u);
    EXPECT_EQ(requestsTo("/channel/1.2/content/videos/fresh"), 1u);
}

TEST_F(OnlineChannel, NewVideosAreAskedEvery12HoursAndEveryThirdFailureTellsTheStoredCount) {
    // A day behind the calendar: every time the channel keeps is its clock's,
    // however long the steps below take on the machine.
    std::time_t now = std::time(nullptr) - 24 * 3600;
    startChannel();
    channel()->setClock([&] { return now; });
    EXPECT_EQ(game->eval("QuilmChannel.updateNewContent()"), "false");  // the page never loaded
    openAndClose();
    EXPECT_EQ(game->eval("QuilmChannel.updateNewContent()"), "false");  // asked less than 12 h ago

    now += Channel::NEW_CONTENT_UPDATE_INTERVAL + 1;
    cloud.clearJournal();
    EXPECT_EQ(game->eval("QuilmChannel.updateNewContent()"), "true");
    EXPECT_EQ(game->eval("QuilmChannel.updateNewContent()"), "false");  // one at a time
    ASSERT_TRUE(heardSomething());
    EXPECT_EQ(heard(), "count 0");
    EXPECT_EQ(requestsTo("/channel/1.2/content/videos/new"), 1u);

    // A channel push while the game is active asks at once, within the
    // 12 h; of failed asks every third tells the stored count.
    cloud.script("GET", "/channel/1.2/content/videos/new",
                 {ScriptedAnswer::code(503), ScriptedAnswer::code(503), ScriptedAnswer::code(503)});
    for (const char* expected : {"", "", "count 0"}) {
        const size_t before = requestsTo("/channel/1.2/content/videos/new");
        lang::event::post(QuilmCloudManager::REMOTE_NOTIFICATION_RECEIVED, std::string("channel"),
                          std::string("{}"), true);
        ASSERT_TRUE(until([&] { return requestsTo("/channel/1.2/content/videos/new") == before + 1; }));
        ASSERT_TRUE(channel()->getRequests()->waitUntilIdle(60s));
        for (int i = 0; i < 5; ++i) frame();
        EXPECT_EQ(heard(), expected);
    }
    cloud.clearScripts();
    // Another service's push does nothing here; a channel push while the
    // game is away reaches the scripts.
    const size_t before = requestsTo("/channel/1.2/content/videos/new");
    lang::event::post(QuilmCloudManager::REMOTE_NOTIFICATION_RECEIVED, std::string("wallet"), std::string("{}"),
                      true);
    lang::event::post(QuilmCloudManager::REMOTE_NOTIFICATION_RECEIVED, std::string("channel"),
                      std::string("{\"x\":1}"), false);
    ASSERT_TRUE(heardSomething());
    EXPECT_EQ(heard(), "push {\"x\":1}");
    EXPECT_EQ(requestsTo("/channel/1.2/content/videos/new"), before);
}

TEST_F(OnlineChannel, TheMenuReportsTheLaunchingPushAndPassesAChannelOneOn) {
    startChannel();
    game->run("QuilmChannel.onMenuInitialised()");  // not launched by a push
    EXPECT_EQ(heard(), "");
    const std::string channelPush = "{\"service\": {\"id\": \"channel\", \"content\": \"c9\"}";
    const struct {
        std::string payload;
        std::string heard;
        bool warned;
    } cases[] = {
        {channelPush + ", \"aps\": {\"alert\": \"New\"}, \"gcm\": {\"alert\": \"G\"}}",
         "EID_ANALYTICS_PUSH_NOTIFICATION_WORKED channel_c9 New,push ", false},
        {channelPush + ", \"gcm\": {\"alert\": \"G\"}}", "EID_ANALYTICS_PUSH_NOTIFICATION_WORKED channel_c9 G,push ",
         false},
        {channelPush + "}", "EID_ANALYTICS_PUSH_NOTIFICATION_WORKED channel_c9 ,push ", false},
        // No content: no report, but the push is the channel's.
        {"{\"service\": {\"id\": \"channel\"}}", "push ", false},
        // An alert that is not text loses only the report.
        {channelPush + ", \"aps\": {\"alert\": 5}}", "push ", true},
        {"{\"service\": {\"id\": \"wallet\", \"content\": \"w\"}}",
         "EID_ANALYTICS_PUSH_NOTIFICATION_WORKED wallet_w ", false},
    };
    testing_support::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        testing_support::writeFile(dir.file("push.json"), c.payload);
        const framework::HostOptions options = framework::HostOptions::parse(
            std::vector<std::string>{"--manual-clock", "1000", "--remote-payload", dir.file("push.json")});
        framework::Host host(options, framework::Game{});
        gametest::LogRecorder log;
        game->run("QuilmChannel.onMenuInitialised()");
        const std::string expected =
            c.heard.size() >= 5 && c.heard.compare(c.heard.size() - 5, 5, "push ") == 0 ? c.heard + c.payload : c.heard;
        EXPECT_EQ(heard(), expected);
        EXPECT_EQ(log.contains("Can't parse the JSON payload of a remote notification for analytics"), c.warned);
        EXPECT_FALSE(log.contains("alert"));
    }
}

TEST_F(OnlineChannel, WithoutACloudTheMethodsAnswerAsUnavailable) {
    startGame(false);
    game->run(kCallbacks);
    game->run("native_initializeCloudServices()");
    EXPECT_EQ(service()->getChannel(), nullptr);
    EXPECT_NE(game->eval("availability()").find("channel:false"), std::string::npos);
    game->run("QuilmChannel.openChannelView('', 320, 480, '', 'menu')");
    EXPECT_EQ(heard(), "failed");
    EXPECT_EQ(game->eval("QuilmChannel.updateNewContent()"), "false");
    EXPECT_EQ(game->eval("QuilmChannel.numOfNewContent()"), "0");
    EXPECT_EQ(game->eval("QuilmChannel.isChannelViewOpened()"), "false");
    game->run("QuilmChannel.cancelChannelViewLoading() QuilmChannel.onMenuInitialised()");
    EXPECT_EQ(heard(), "");
    EXPECT_FALSE(game->lua().getCloudManager()->isAnyServiceBusy());
}

TEST_F(OnlineChannel, ScriptCallbacksThatFailOrAreMissingAreLoggedAndTheGameGoesOn) {
    startGame(false);
    game->run(kCallbacks);
    gametest::LogRecorder log;
    game->run("function QuilmChannel.onChannelLoadingFailed() error('boom') end");
    game->run("QuilmChannel.openChannelView('', 320, 480, '', 'menu')");
    EXPECT_TRUE(log.contains("onChannelLoadingFailed failed"));
    EXPECT_TRUE(log.contains("boom"));
    game->run("QuilmChannel.onChannelLoadingFailed = nil");
    game->run("QuilmChannel.openChannelView('', 320, 480, '', 'menu')");
    EXPECT_TRUE(log.contains("QuilmChannel has no function onChannelLoadingFailed"));
    // Arguments of the wrong type or missing ones are the scripts' error.
    for (const char* call :
         {"QuilmChannel.openChannelView()", "QuilmChannel.openChannelView('', 'wide', 480, '', 'menu')",
          "QuilmChannel.openChannelView('', 320, 480, {}, 'menu')"})
        EXPECT_EQ(game->eval(std::string("(pcall(function() ") + call + " end))"), "false") << call;
}

TEST_F(OnlineChannel, TheChannelHasAdsAndTheSharingDialogOnceInitialised) {
    startChannel();
    social::SharingRequest request;
    request.title = "Known";
    bool completed = false;
    std::unique_ptr<channel::ChannelSharingDialog> dialog = channel::ChannelSharingDialog::create(
        0, 0, 320, 480, request, [&](const std::vector<social::SharingResponse>&) { completed = true; }, [] {});
    EXPECT_NE(dialog, nullptr);
    dialog.reset();  // taken away without a callback
    EXPECT_FALSE(completed);
    EXPECT_NE(channel::ChannelAdPlacements::create(game->lua().getCloudManager()->getCloudConfiguration()->getIdentity(),
                                                   320, 480),
              nullptr);
}

// The game itself, with our scripts as the build packs them, drawn on the
// real GL context (offscreen, llvmpipe, read back).
class ChannelOnGL : public OnlineGLGameTest {
protected:
    static constexpr int W = 1136, H = 640;

    void SetUp() override {
        OnlineGLGameTest::SetUp();
        folders.addBuiltBundle();
        pf::SimulatedMovie::reset();
        pf::SimulatedMovie::Script movie;
        movie.duration = 600;
        pf::SimulatedMovie::setDefaultScript(movie);
        cloud.service<localcloud::ConfigurationService>().setConfig(
            "", {{"channel.base_url", cloud.address() + "/channel/1.2/"},
                 {"channel.front_url", cloud.address() + "/channelfront/1.2/cinemaPanel"}});
        cloud.service<localcloud::ChannelService>().setList(
            "content", {{"content", {{{"id", "known"}, {"contentUrl", "http://v.test/known.mp4"}, {"title", "Known"}}}}});
        setenv("TESSEL_CLOUD_URL", cloud.address().c_str(), 1);
        gl = std::make_unique<gametest::GLGame>(W, H);
    }
    void TearDown() override {
        endGLGame();
        channel::ChannelSharingDialog::setFactory(nullptr);
        channel::ChannelAdPlacements::setFactory(nullptr);
        pf::SimulatedMovie::reset();
        OnlineGLGameTest::TearDown();
    }
    channel::ChannelView* view() {
        auto service = gl->lua().getCloudManager()->getService<QuilmChannelService>().lock();
        return service && service->getChannel() ? service->getChannel()->getView() : nullptr;
    }
};

TEST_F(ChannelOnGL, TheMenusVideosOpenTheChannelItsScreenShowsThePageAndTheVideoAndItCloses) {
    gametest::LogRecorder log;
    ASSERT_TRUE(framesUntil("online.services.channel == true")) << "the channel service did not come up";
    // The menu's account line changes with the login: settled first.
    ASSERT_TRUE(framesUntil("online.loggedIn == true"));
    // From here the menu lies on a plain colour (the theme's clouds drift
    // with the frames, which the network's pace decides), and the clock
    // steps a frame a turn: the video plays the same each run.
    run("NATIVE.background = false setBGColor(32, 64, 96)");
    loop.useManualClock(FRAME_MICROS);
    frame();
    const testing_support::Picture menu = screen();
    run("online.openFromMenu('channel')");
    ASSERT_TRUE(framesUntil("online.channelOpening == false"));
    ASSERT_TRUE(log.contains("game: channel shown")) << "the channel did not open";
    EXPECT_FALSE(log.contains("game: channel not available"));
    EXPECT_EQ(eval("note == nil"), "true");
    ASSERT_NE(view(), nullptr);
    view()->getWebView()->getWebView()->getBackend()->evaluateScript(kPickKnown);
    ASSERT_TRUE(framesUntil("online.channelScreen() ~= nil and online.channelScreen().state == 'playing'"));
    // Seven seconds into the video.
    for (int i = 0; i < 7 * 60; ++i) frame();
    EXPECT_EQ(eval("online.channelScreen().seconds >= 5"), "true");
    const testing_support::Picture shown = screen();
    ASSERT_EQ(shown.width, W);
    ASSERT_EQ(shown.height, H);
    int differing = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) differing += menu.at(x, y) != shown.at(x, y);
    EXPECT_GT(differing, W * H / 10) << "the channel's screen lies over the menu";
    // The video's picture (top left, its place when the channel plays) moves
    // with its clock; the rest of the screen is held to the golden.
    testing_support::TempDir kept;
    EXPECT_TRUE(testing_support::matchesGolden(
        testing_support::crop(shown, 480, 0, W - 480, H),
        testing_support::sourcePath("pemberlock/core/tests/golden/channel-screen.png"), 24,
        testing_support::keptFolderFor(kept.path())));

    view()->getWebView()->getWebView()->getBackend()->evaluateScript(
        "callNativeFunction('Quilm.Platform.Channel.close')");
    ASSERT_TRUE(framesUntil("online.channelScreen() == nil"));
    EXPECT_TRUE(log.contains("game: channel closed"));
    EXPECT_FALSE(log.contains("QuilmChannel has no function"));
    frame();
    const testing_support::Picture after = screen();
    int left = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) left += menu.at(x, y) != after.at(x, y);
    EXPECT_EQ(left, 0) << "the menu is back, nothing of the channel's screen left";
}

TEST_F(ChannelOnGL, ACloudThatDoesNotAnswerTheFrontPageLeavesTheMenusNote) {
    cloud.script("GET", "/channelfront/1.2/cinemaPanel", {ScriptedAnswer::slow(600s)});
    gametest::LogRecorder log;
    ASSERT_TRUE(framesUntil("online.services.channel == true"));
    loop.useManualClock(FRAME_MICROS);
    run("online.openFromMenu('channel')");
    ASSERT_TRUE(framesUntil("online.channelOpening == false"));
    EXPECT_TRUE(log.contains("game: channel not available"));
    EXPECT_EQ(eval("note and note.key"), "CHANNEL_NOT_AVAILABLE");
    ASSERT_TRUE(framesUntil("online.channelScreen() == nil"));
}

// The channel as players see it: the front page in the real engine over the
// game, the cloud's videos on it by category, a tap on one plays it through
// the channel, a tap on the page's close control closes the channel.
class ChannelOnWpe : public ChannelOnGL {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(pf::WpePageBackend::isAvailable(why)) << "the web engine does not start here: " << why;
        ChannelOnGL::SetUp();
        cloud.service<localcloud::ChannelService>().setList(
            "content", {{"content",
                         {{{"id", "known"}, {"contentUrl", "http://v.test/known.mp4"}, {"title", "Known"},
                           {"category", "channels/Levels"}},
                          {{"id", "other"}, {"contentUrl", "http://v.test/other.mp4"}, {"title", "Other clip"},
                           {"category", "channels/Levels"}},
                          {{"id", "third"}, {"contentUrl", "http://v.test/third.mp4"}, {"title", "Tricks"},
                           {"category", "channels/Tips"}}}}});
        pf::SimulatedMovie::Script clip;
        clip.duration = 1;
        pf::SimulatedMovie::setDefaultScript(clip);
        pf::WebViewBackend::setFactory([] { return lang::Ptr<pf::WebViewBackend>(new pf::WpePageBackend()); });
    }
    void TearDown() override {
        pf::WebViewBackend::setFactory(nullptr);
        ChannelOnGL::TearDown();
    }
    pf::WpePageBackend* wpe() {
        if (!view() || !view()->getWebView()) return nullptr;
        return dynamic_cast<pf::WpePageBackend*>(view()->getWebView()->getWebView()->getBackend());
    }
    std::string inPage(const std::string& script) {
        pf::WpePageBackend* p = wpe();
        return p ? p->evaluateScript(script).value_or("<none>") : "<no page>";
    }
    // The centre of an element of the page, in pixels of the screen.
    bool centreOf(const std::string& selector, float& x, float& y) {
        const std::string at = inPage("(function () { var r = document.querySelector('" + selector +
                                      "').getBoundingClientRect(); return Math.round(r.left + r.width / 2) + ' ' + "
                                      "Math.round(r.top + r.height / 2); })()");
        pf::WpePageBackend* p = wpe();
        if (!p || std::sscanf(at.c_str(), "%f %f", &x, &y) != 2) return false;
        const float scale = p->getScreenScale();
        x = (p->getFrame().x + x) * scale;
        y = (p->getFrame().y + y) * scale;
        return true;
    }
    void tap(float x, float y) {
        framework::TouchEvent t;
        t.x = x;
        t.y = y;
        t.id = 1;
        gl->app().touchBegan(t);
        frame();
        gl->app().touchEnded(t);
    }
    void tap(const qcs::ui::View& view) {
        const qcs::ui::Point at = view.toWindow({view.frame().width / 2, view.frame().height / 2});
        tap(at.x, at.y);
    }
    // From the menu to the channel's front page with the cloud's videos on it.
    void openFromMenu(gametest::LogRecorder& log);
};

// The first view of the tree that is a T, depth first.
template <class T>
T* findInWindow(qcs::ui::View& view) {
    if (auto* v = dynamic_cast<T*>(&view)) return v;
    for (const auto& sub : view.subviews())
        if (T* found = findInWindow<T>(*sub)) return found;
    return nullptr;
}

void ChannelOnWpe::openFromMenu(gametest::LogRecorder& log) {
    ASSERT_TRUE(framesUntil("online.services.channel == true")) << "the channel service did not come up";
    run("NATIVE.background = false setBGColor(32, 64, 96)");
    // The account's login and first sync over, so the page's token stands.
    ASSERT_TRUE(framesUntil("QuilmAccount and not QuilmAccount.native_isCloudSyncInProgress() and "
                            "not QuilmAccount.native_isLoginInProgress() or false"));
    ASSERT_TRUE(framesUntil([&] { return log.contains("game: restore done"); }));
    run("online.openFromMenu('channel')");
    // Frames at the host's pace: the view's time-out counts frames, and the
    // engine's first page takes real time.
    const bool openEnded = framesUntil([&] {
        std::this_thread::sleep_for(std::chrono::microseconds(FRAME_MICROS));
        return eval("online.channelOpening == false") == "true";
    });
    if (!openEnded || !log.contains("game: channel shown")) {
        std::string lines;
        for (const auto& line : log.lines()) lines += line.tag + ": " + line.message + "\n";
        for (const auto& r : cloud.journal("/channel")) lines += r.path + " " + std::to_string(r.status) + "\n";
        FAIL() << "the channel did not open:\n" << lines;
    }
    ASSERT_NE(wpe(), nullptr) << "the channel's page is not the real engine's";
    // The page has fetched the list and drawn it.
    ASSERT_TRUE(framesUntil([&] { return inPage("document.querySelectorAll('.video').length") == "3"; }));
}

TEST_F(ChannelOnWpe, TheFrontPageShowsTheCloudsVideosATapPlaysOneAndTheCloseControlCloses) {
    gametest::LogRecorder log;
    openFromMenu(log);
    if (HasFatalFailure()) return;
    EXPECT_EQ(inPage("Array.prototype.map.call(document.querySelectorAll('h2'), function (h) { return h.textContent; })"
                     ".join()"),
              "Levels,Tips");
    // The list's frame is on the screen (the first card's colours where it
    // lies), then a moment more for the rest of that frame's drawing.
    float cardX = 0, cardY = 0;
    ASSERT_TRUE(centreOf(".video .thumb", cardX, cardY));
    ASSERT_TRUE(framesUntil([&] { return ((screen().at(int(cardX), int(cardY)) >> 16) & 0xFF) > 0xB0; }));
    const auto settled = std::chrono::steady_clock::now() + 500ms;
    ASSERT_TRUE(framesUntil([&] { return std::chrono::steady_clock::now() >= settled; }));
    testing_support::TempDir kept;
    EXPECT_TRUE(testing_support::matchesGolden(screen(),
                                               testing_support::sourcePath("pemberlock/core/tests/golden/channel-wpe.png"),
                                               24, testing_support::keptFolderFor(kept.path())));

    // A tap on the second card reaches the channel, which plays that video.
    float x = 0, y = 0;
    ASSERT_TRUE(centreOf(".video[data-id=\"other\"]", x, y));
    tap(x, y);
    ASSERT_TRUE(framesUntil("online.channelScreen() ~= nil and online.channelScreen().state == 'playing'"));
    EXPECT_EQ(eval("online.channelScreen().video"), "Other clip");
    // The player lies over the page: the first card is gone under it.
    EXPECT_TRUE(framesUntil([&] { return ((screen().at(int(cardX), int(cardY)) >> 16) & 0xFF) < 0x60; }))
        << "the page is drawn over the video's player";
    // Its second over, the page is back; a tap on its close control closes the channel.
    ASSERT_TRUE(framesUntil("online.channelScreen() ~= nil and online.channelScreen().state == 'shown'"));
    ASSERT_TRUE(centreOf("#close", x, y));
    tap(x, y);
    ASSERT_TRUE(framesUntil("online.channelScreen() == nil"));
    EXPECT_TRUE(log.contains("game: channel closed"));
    EXPECT_EQ(pf::WpePageBackend::getLiveCount(), 0);
}

// A share from the channel's player as players meet it: the sharing card
// lies over the player and the page (drawn over them, as its pixels show)
// and takes the touches on it: its cancel closes it and the video plays on.
TEST_F(ChannelOnWpe, ASharingCardLiesOverThePlayerAndThePageAndItsCancelResumesTheVideo) {
    gametest::LogRecorder log;
    openFromMenu(log);
    if (HasFatalFailure()) return;
    pf::SimulatedMovie::Script clip;
    clip.duration = 600;  // plays on while the card is looked at
    pf::SimulatedMovie::setDefaultScript(clip);
    float cardX = 0, cardY = 0, x = 0, y = 0;
    ASSERT_TRUE(centreOf(".video .thumb", cardX, cardY));
    ASSERT_TRUE(centreOf(".video[data-id=\"other\"]", x, y));
    tap(x, y);
    ASSERT_TRUE(framesUntil("online.channelScreen() ~= nil and online.channelScreen().state == 'playing'"));
    ASSERT_TRUE(framesUntil([&] { return ((screen().at(int(cardX), int(cardY)) >> 16) & 0xFF) < 0x60; }))
        << "the player does not lie over the page";
    qcs::ui::Window& window = *gl->app().getKeyWindow();
    auto* player = findInWindow<qcs::ui::MoviePlayerView>(window);
    ASSERT_NE(player, nullptr);
    // The player's share button, as a player taps it.
    const pf::MovieOverlay* share = nullptr;
    for (const auto& button : player->player()->getExtraButtons())
        if (button->getButtonId() == "share") share = button.get();
    ASSERT_NE(share, nullptr) << "the player has no share button";
    ASSERT_TRUE(framesUntil([&] { return share->isInMovieView() && share->getAlpha() > 0.99f; }));
    const pf::TSVideoPlayerView::Frame f = share->getFrame();
    tap(f.x + f.width / 2, f.y + f.height / 2);
    social::SharingView* card = nullptr;
    ASSERT_TRUE(framesUntil([&] { return (card = findInWindow<social::SharingView>(window)) != nullptr; }))
        << "no sharing card";
    ASSERT_TRUE(view()->getPlayer()->isPaused()) << "the video plays on under the card";
    // Its appearance over (frames of the window's clock).
    for (int i = 0; i < 60; ++i) frame();
    const testing_support::Picture shown = screen();
    card->setHidden(true);
    frame();
    const testing_support::Picture without = screen();
    card->setHidden(false);
    frame();
    const qcs::ui::Rect c = card->card().frame();
    const qcs::ui::Point at = card->card().toWindow({0, 0});
    int drawn = 0;
    for (int py = int(at.y); py < int(at.y + c.height); py += 2)
        for (int px = int(at.x); px < int(at.x + c.width); px += 2) drawn += shown.at(px, py) != without.at(px, py);
    EXPECT_GT(drawn, int(c.width * c.height) / 4 / 2) << "the sharing card is not drawn over the player and the page";
    testing_support::TempDir kept;
    EXPECT_TRUE(testing_support::matchesGolden(
        shown, testing_support::sourcePath("pemberlock/core/tests/golden/channel-share-wpe.png"), 24,
        testing_support::keptFolderFor(kept.path())));

    // The card's cancel takes its tap (not the page's, not the player's):
    // the card goes and the video plays on.
    tap(card->cancelButton());
    ASSERT_TRUE(framesUntil([&] { return findInWindow<social::SharingView>(window) == nullptr; }))
        << "the cancel did not close the card";
    EXPECT_FALSE(view()->getPlayer()->isPaused()) << "the video did not resume";
    EXPECT_EQ(eval("online.channelScreen() ~= nil and online.channelScreen().state"), "playing");
    // The player's close button answers again.
    const qcs::ui::Rect closeAt{player->player()->getView().closeButtonFrame.x, player->player()->getView().closeButtonFrame.y,
                                player->player()->getView().closeButtonFrame.width,
                                player->player()->getView().closeButtonFrame.height};
    tap(closeAt.x + closeAt.width / 2, closeAt.y + closeAt.height / 2);
    ASSERT_TRUE(framesUntil("online.channelScreen() ~= nil and online.channelScreen().state == 'shown'"))
        << "the player's close button does not answer after the share";
}

// After "Deutsch" the front page speaks German: its heading, its categories,
// the titles the list has in German (the others as they are), and the
// player shows the German title of the video picked.
TEST_F(ChannelOnWpe, TheFrontPageSpeaksTheGamesLanguage) {
    cloud.service<localcloud::ChannelService>().setList(
        "content", {{"content",
                     {{{"id", "known"}, {"contentUrl", "http://v.test/known.mp4"}, {"title", "Known"},
                       {"titles", {{"de", "Bekannt"}}}, {"category", "channels/Levels"}},
                      {{"id", "third"}, {"contentUrl", "http://v.test/third.mp4"}, {"title", "Tricks"},
                       {"category", "channels/Tips"}}}}});
    gametest::LogRecorder log;
    ASSERT_TRUE(framesUntil("online.services.channel == true")) << "the channel service did not come up";
    ASSERT_TRUE(framesUntil("QuilmAccount and not QuilmAccount.native_isCloudSyncInProgress() and "
                            "not QuilmAccount.native_isLoginInProgress() or false"));
    ASSERT_TRUE(framesUntil([&] { return log.contains("game: restore done"); }));
    run("setLanguage('de') online.openFromMenu('channel')");
    ASSERT_TRUE(framesUntil([&] {
        std::this_thread::sleep_for(std::chrono::microseconds(FRAME_MICROS));
        return eval("online.channelOpening == false") == "true";
    }));
    ASSERT_TRUE(log.contains("game: channel shown"));
    ASSERT_NE(wpe(), nullptr);
    ASSERT_TRUE(framesUntil([&] { return inPage("document.querySelectorAll('.video').length") == "2"; }));
    EXPECT_EQ(inPage("document.documentElement.getAttribute('lang')"), "de");
    EXPECT_EQ(inPage("document.querySelector('header h1').textContent"), "Videos");
    EXPECT_EQ(inPage("document.title"), "Kanal");
    EXPECT_EQ(inPage("Array.prototype.map.call(document.querySelectorAll('h2'), function (h) { return h.textContent; })"
                     ".join()"),
              "Level,Tipps");
    EXPECT_EQ(inPage("Array.prototype.map.call(document.querySelectorAll('.video .title'), function (t) { "
                     "return t.textContent; }).join()"),
              "Bekannt,Tricks");
    float x = 0, y = 0;
    ASSERT_TRUE(centreOf(".video[data-id=\"known\"]", x, y));
    tap(x, y);
    ASSERT_TRUE(framesUntil("online.channelScreen() ~= nil and online.channelScreen().state == 'playing'"));
    EXPECT_EQ(eval("online.channelScreen().video"), "Bekannt");
    // A page busy with its load has no title yet; the screen asks again.
    EXPECT_TRUE(framesUntil("online.channelScreen().title == 'Kanal'")) << eval("online.channelScreen().title");
    run("online.closeChannel()");
    ASSERT_TRUE(framesUntil("online.channelScreen() == nil"));
}

}  // namespace
