/*
 * Tests the Channel controller from opening to release, with a scripted cloud behind it and an
 * owner in front that writes down what it hears. A test normally calls start(), which configures
 * the cloud and waits for the first video list, then opens the view and turns the main loop with
 * frame(), until() or settle(). Results are read from four places: the owner's lines, the
 * analytics events, the cloud's request journal and the channel's own state. Loop time is manual
 * and moves only with frames, whereas requests take real time, so the helpers wait for both.
 */
#include <chrono>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cloud/channel/Channel.h"
#include "cloud/channel/ChannelConfiguration.h"
#include "cloud/channel/ChannelListener.h"
#include "cloud/channel/ChannelModel.h"
#include "cloud/channel/ChannelRequests.h"
#include "cloud/channel/ChannelSharingDialog.h"
#include "cloud/channel/ChannelUtils.h"
#include "cloud/channel/ChannelVideoPlayer.h"
#include "cloud/channel/ChannelView.h"
#include "cloud/channel/ChannelWebView.h"
#include "cloud/channel/tests/ChannelTestSupport.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/lang/Analytics.h"
#include "engine/lang/event/Events.h"
#include "engine/pf/RecordingUrlOpener.h"
#include "engine/pf/UrlOpener.h"
#include "engine/pf/VideoPlayer.h"
#include "engine/pf/video/SimulatedMovie.h"
#include "engine/pf/webview/HeadlessPageBackend.h"
#include "testing/EventPump.h"
#include "testing/cloud/ScriptedAnswer.h"

namespace {

using channel::Channel;
using channel::ChannelView;
using localcloud::ScriptedAnswer;
using namespace std::chrono_literals;

// Integer division gives 16666 microseconds, so sixty frames are just under one second of loop
// time.
constexpr uint64_t STEP_MICROS = 1000000 / 60;

// What the owner hears, one line a call, and the watch state it keeps.
struct Owner : channel::ChannelListener, channel_test::Lines {
    void onChannelLoadingFailed() override { add("failed"); }
    void onChannelShown() override { add("shown"); }
    void onShowCredits() override { add("credits"); }
    void onChannelClosed() override { add("closed"); }
    void onChannelCancelled() override { add("cancelled"); }
    void onNewChannelContentUpdated(int count) override { add("count " + std::to_string(count)); }
    // The channel reads its watch state from here and writes it back through setChannelData, so a
    // test can seed stored before start() and inspect it afterwards. saves counts the writes,
    // whatever their content.
    std::string getChannelData() override { return stored; }
    void setChannelData(const std::string& data) override {
        stored = data;
        ++saves;
    }
    std::string stored;
    int saves = 0;
};

struct Analytics : lang::analytics::Listener {
    // Listens from construction to destruction, so events logged while the fixture's members are
    // alive are kept in the order they came.
    Analytics() { lang::analytics::addListener(this); }
    ~Analytics() override { lang::analytics::removeListener(this); }
    void onEvent(const lang::analytics::Event& event) override {
        events.emplace_back(event.name, event.parameters);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> list;
        for (const auto& e : events) list.push_back(e.first);
        return list;
    }
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> events;
};

// The sharing dialog's stand-in: keeps what it was opened with.
struct Dialogs {
    struct Dialog : channel::ChannelSharingDialog {
        // open rises with construction and falls with destruction, so zero proves that the channel
        // has really destroyed its dialog and not just forgotten it.
        explicit Dialog(Dialogs& d) : dialogs(d) { ++dialogs.open; }
        ~Dialog() override { --dialogs.open; }
        Dialogs& dialogs;
    };
    int open = 0;
    int made = 0;
    social::SharingRequest request;
    channel::ChannelSharingDialog::Completed completed;
    channel::ChannelSharingDialog::Dismissed dismissed;
};

struct ChannelTest : ::testing::Test {
    framework::MainLoop loop;
    channel_test::ChannelCloud env;
    channel_test::HttpPages pages;
    lang::Ptr<pf::RecordingUrlOpener> opener{new pf::RecordingUrlOpener()};
    Owner owner;
    Analytics analytics;
    Dialogs dialogs;
    // Declared after owner, dialogs and the cloud, so that it would be destroyed before them;
    // TearDown normally releases it earlier still.
    lang::Ptr<Channel> channel;
    std::time_t clock = std::time(nullptr);

    void SetUp() override {
        // Makes loop time advance by one fixed step for a turn instead of following the real
        // clock.
        loop.useManualClock(STEP_MICROS);
        pf::SimulatedMovie::reset();
        pf::UrlOpener::set(opener);
        // The failure counter is static and outlives a Channel, so a count left by one test would
        // shift the third-failure report in another.
        Channel::s_failedUpdates = 0;
        // Two videos, of which only "known" belongs to category c1. This is the list that start()
        // waits for, so tests that change the service's content do so after start().
        env.channelService->setList(
            "content", {{"content",
                         {{{"id", "known"}, {"contentUrl", "http://v.test/known.mp4"}, {"title", "Known"}},
                          {{"id", "other"}, {"contentUrl", "http://v.test/other.mp4"}, {"title", "Other"}}}},
                        {"categories", {{{"id", "c1"}, {"content", {"known"}}}}}});
    }
    void TearDown() override {
        if (channel) {
            // Takes a reference of its own, so the requests object outlives the channel and its
            // running work can be waited for after the release.
            lang::Ptr<channel::ChannelRequests> requests(channel->getRequests());
            channel = nullptr;
            EXPECT_TRUE(requests->waitUntilIdle(60s));
        }
        testing_support::pumpFrames(3);
        channel::ChannelSharingDialog::setFactory(nullptr);
        pf::UrlOpener::set(nullptr);
        pf::SimulatedMovie::reset();
    }
    // The channel's keys on the cloud, then a controller over them whose
    // first list fetch has come in.
    void start(nlohmann::json keys = nlohmann::json::object()) {
        env.configure(keys);
        channel = new Channel(&owner, nullptr, env.identity.get());
        // The lambda reads the fixture's clock at each call, so a test moves the channel's time
        // just by assigning to that field.
        channel->setClock([this] { return clock; });
        ASSERT_TRUE(until([&] { return !channel->getModel()->getContentVideoList().empty(); }));
    }
    void frame() {
        loop.turn(false);
        // Events get the same step in seconds as the loop clock, about 0.0167, so both advance
        // together.
        lang::event::process(STEP_MICROS / 1e6f);
    }
    // Turns frames until the condition holds or the real-time limit passes. The condition is asked
    // once more at the end, so one that came true in the last frame still counts. With 3 ms of
    // sleep a frame, 60 s of loop time is about 3600 frames and so takes at least 10.8 s of real
    // time, which gives worker threads room to answer before the view times out.
    bool until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + testing_support::EVENT_WAIT_LIMIT;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            frame();
            std::this_thread::sleep_for(3ms);  // the view's 60 s last a while for workers
        }
        return done();
    }
    // Brings the channel to rest in three steps: the configuration has come in, the requests are
    // idle, and five more frames let the main loop deal with their answers. Tests use it before
    // checking that something did not happen, where until() would have no condition to wait for.
    void settle() {
        EXPECT_TRUE(until([&] { return !channel->isFetchingConfiguration(); }));
        channel->getRequests()->waitUntilIdle(60s);
        for (int i = 0; i < 5; ++i) frame();
    }
    void open(const std::string& videoId = "", const std::string& groupId = "",
              const std::string& channelId = "") {
        channel->openChannelView("fi", 320, 480, "videos", "menu", true, "app1", channelId, videoId, groupId);
    }
    void openFront() {
        open();
        // As in start(), a failed assertion returns from the helper only, and the test body goes
        // on after it.
        ASSERT_TRUE(until([&] { return channel->getState() == Channel::Open; }));
    }
    // Matches by the start of the path, so the trailing slash matters:
    // "/channel/1.2/content/videos/" counts requests for single videos but not one for the bare
    // list path.
    size_t requestsTo(const std::string& prefix) { return env.cloud.journal(prefix).size(); }
};

TEST_F(ChannelTest, OpeningShowsTheFrontAndClosingReleasesTheViewOneTimerLater) {
    start();
    openFront();
    EXPECT_EQ(owner.take(), (std::vector<std::string>{"shown", "count 0"}));
    EXPECT_EQ(channel->getGroupId(), "ZuruzOv");
    EXPECT_EQ(channel->numOfNewContent(), 0);
    EXPECT_TRUE(channel->getConfiguration()->getViewOptions().opening.empty());  // it reached the page once
    EXPECT_EQ(channel->getConfiguration()->getViewOptions().timeoutSeconds, 60);
    EXPECT_EQ(analytics.names().back(), "Marbo_page_visited");
    EXPECT_EQ(analytics.events.back().second.at("entry_point"), "menu");

    // Closes the view the way its page does, by a call from JavaScript, rather than through the
    // controller.
    channel->getView()->onWebViewCallFromJavaScript("Quilm.Platform.Channel.close", nullptr);
    ASSERT_TRUE(until([&] { return channel->getState() == Channel::Closed; }));
    EXPECT_EQ(owner.take(), (std::vector<std::string>{"closed"}));
    EXPECT_TRUE(channel->isChannelViewOpened());  // until the timer
    channel->onChannelViewClosed();               // a second close does nothing
    EXPECT_TRUE(owner.lines.empty());
    // The release hangs on a timer of the loop, so it needs frames to pass; until then the view
    // still counts as opened although the state is already Closed.
    frame();
    frame();
    EXPECT_FALSE(channel->isChannelViewOpened());
    EXPECT_EQ(channel->getState(), Channel::Released);

    // The configuration is loaded: the next open goes on in the same call.
    const size_t fetches = requestsTo("/configuration/");
    open();
    EXPECT_EQ(channel->getState(), Channel::Loading);
    EXPECT_TRUE(channel->isChannelViewOpened());
    // The count is unchanged, so the second open reused the configuration. That is also why the
    // state is Loading straight after the call, with no frame in between.
    EXPECT_EQ(requestsTo("/configuration/"), fetches);
}

TEST_F(ChannelTest, AFailedConfigurationFetchReportsAndTheNextOpenTriesAgain) {
    env.configure();
    // The answers have to be scripted before the Channel exists. start() leaves no room for that
    // between configuring and constructing, so this test does both steps itself.
    env.cloud.script("GET", "/configuration/*", {ScriptedAnswer::code(503), ScriptedAnswer::code(503)});
    channel = new Channel(&owner, nullptr, env.identity.get());
    open();
    ASSERT_TRUE(until([&] { return !owner.lines.empty(); }));
    EXPECT_EQ(owner.take(), (std::vector<std::string>{"failed"}));
    EXPECT_FALSE(channel->isChannelViewOpened());
    // Drops whatever is left of the script, so that the second open reaches the normal service.
    env.cloud.clearScripts();
    openFront();
    EXPECT_EQ(owner.take(), (std::vector<std::string>{"shown", "count 0"}));
}

TEST_F(ChannelTest, ACancelIsKeptWhileTheConfigurationIsFetchedAndDropsALoadingView) {
    start();
    EXPECT_FALSE(channel->cancelChannelViewLoading());  // nothing to cancel
    EXPECT_TRUE(owner.lines.empty());
    open();
    // The first open is still fetching the configuration here, so there is no view to drop. The
    // cancel is reported at once and remembered, and the fetch that comes in later must not open
    // anything.
    EXPECT_TRUE(channel->cancelChannelViewLoading());
    EXPECT_EQ(owner.take(), (std::vector<std::string>{"cancelled"}));
    settle();
    // About one more second of loop time, so that a view opened late would show up.
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_FALSE(channel->isChannelViewOpened());  // the fetch came in and opened nothing
    EXPECT_TRUE(owner.lines.empty());

    open();  // loaded now: the view loads at once
    EXPECT_EQ(channel->getState(), Channel::Loading);
    EXPECT_TRUE(channel->cancelChannelViewLoading());
    EXPECT_EQ(channel->getState(), Channel::Released);
    EXPECT_FALSE(channel->isChannelViewOpened());
    EXPECT_EQ(owner.take(), (std::vector<std::string>{"cancelled"}));
    EXPECT_EQ(analytics.names().back(), "Marbo_page_cancel");
    // The cancel has already been used up, so a second one answers false, just as it does with
    // nothing open.
    EXPECT_FALSE(channel->cancelChannelViewLoading());
}

TEST_F(ChannelTest, APageLoadedWhileInactiveIsShownOnActivation) {
    start();
    // Deactivation stores the watch state at once, before a view was ever opened.
    channel->activate(false);
    EXPECT_EQ(owner.saves, 1);
    open();
    ASSERT_TRUE(until([&] { return channel->getState() == Channel::LoadedInactive; }));
    // The content count is reported as soon as the page is loaded, but "shown" is held back until
    // activation. With an active channel the two come the other way round, "shown" first.
    EXPECT_EQ(owner.take(), (std::vector<std::string>{"count 0"}));
    channel->activate(true);
    EXPECT_EQ(channel->getState(), Channel::Open);
    EXPECT_EQ(owner.take(), (std::vector<std::string>{"shown"}));
}

TEST_F(ChannelTest, GroupsAreNormalisedBeforeTheFrontOpens) {
    struct Case {
        std::string gvc, asked, group;
        bool view;
    };
    // With groups enabled, an asked group other than the configured "GG" falls back to "ZuruzOv",
    // and "GG" itself is kept. With groups disabled, an empty group becomes "ZuruzOv", but "X"
    // stays as it is and no view opens for it.
    for (const Case& c : std::vector<Case>{{"0", "", "ZuruzOv", true},
                                           {"1", "X", "ZuruzOv", true},
                                           {"1", "GG", "GG", true},
                                           {"0", "X", "X", false}}) {
        // Releases the previous case's channel before the cloud gets new keys, so that the old
        // controller does not run on under them.
        channel = nullptr;
        start({{"channel.gvc.enabled", c.gvc}, {"channel.gvc.groupId", "GG"}});
        open("", c.asked);
        settle();
        EXPECT_EQ(channel->getGroupId(), c.group) << c.asked;
        EXPECT_EQ(channel->isChannelViewOpened(), c.view) << c.asked;
    }
}

TEST_F(ChannelTest, ASwitchedOffChannelRedirectsOnlyToTheWeb) {
    struct Case {
        std::string url, channelId, videoId, opened;
    };
    // The path "/channels/c1/v1" is added only when a channel id comes with the video id; a video
    // id alone leaves the address unchanged. Addresses that are not for the web open nothing, yet
    // the owner hears the same two lines, so it cannot tell the cases apart.
    for (const Case& c : std::vector<Case>{
             {"https://site.test/ch", "", "", "https://site.test/ch"},
             {"https://site.test/ch", "c1", "v1", "https://site.test/ch/channels/c1/v1"},
             {"https://site.test/ch", "", "v1", "https://site.test/ch"},
             {"javascript:alert(1)", "", "", ""},
             {"mailto:someone@example.test", "c1", "v1", ""},  // the launcher would take it
         }) {
        channel = nullptr;
        // The opener and the owner are shared by the cases, so both are emptied before the next
        // channel starts. The old channel is released first, so lines it adds on its way out are
        // dropped too.
        opener->opened.clear();
        owner.take();
        start({{"channel.enabled", "0"}, {"channel.redirect_enabled", "1"}, {"channel.redirect_url", c.url}});
        open(c.videoId, "", c.channelId);
        settle();
        EXPECT_FALSE(channel->isChannelViewOpened());
        EXPECT_EQ(owner.take(), (std::vector<std::string>{"count 0", "cancelled"})) << c.url;
        EXPECT_EQ(opener->opened,
                  c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened})
            << c.url;
    }
    // Switched off without a redirect: nothing at all.
    channel = nullptr;
    // Without the redirect the owner hears not even "cancelled", unlike in the cases above.
    start({{"channel.enabled", "0"}});
    open();
    settle();
    EXPECT_FALSE(channel->isChannelViewOpened());
    EXPECT_TRUE(owner.lines.empty());
}

TEST_F(ChannelTest, AKnownVideoLinkPlaysAtOnceAndUnknownOnesFetchOnce) {
    pf::SimulatedMovie::Script movie;
    // A long movie, so that the video does not run out while the test is turning frames.
    movie.duration = 600;
    pf::SimulatedMovie::setDefaultScript(movie);
    start();
    env.cloud.clearJournal();
    channel->openChannelViewWithUrl("p://zuruzov/video/known", 320, 480, "fi", "", "push", true, "app1", "");
    // "known" is in the list that start() fetched, so the link is resolved from the model and the
    // view goes straight to Playing. The owner gets "shown" without a count, because the front
    // page is not what opened.
    ASSERT_TRUE(until([&] { return channel->getState() == Channel::Open; }));
    EXPECT_EQ(channel->getView()->getState(), ChannelView::Playing);
    EXPECT_EQ(channel->getView()->getCurrentVideo().id, "known");
    EXPECT_EQ(requestsTo("/channel/1.2/content/videos"), 0u);  // no request for it
    EXPECT_EQ(owner.take(), (std::vector<std::string>{"shown"}));
    EXPECT_EQ(analytics.events.back().first, "Marbo_playing_video_from_deep_linking");
    // The call passed "push", but opening by a video link replaces it with "deeplink".
    EXPECT_EQ(channel->getConfiguration()->getViewOptions().entryPoint, "deeplink");

    // Two links to a video the model does not list: one request; it fails,
    // and the next link may try again.
    env.cloud.script("GET", "/channel/1.2/content/videos/{id}", {ScriptedAnswer::code(503)});
    channel->handledWithVideoId("p://zuruzov/video/fresh", 320, 480);
    // Arrives while the request for "fresh" is still running and is dropped, not queued: after
    // settling there is one request in the journal, not two.
    channel->handledWithVideoId("p://zuruzov/video/fresh2", 320, 480);
    settle();
    EXPECT_EQ(requestsTo("/channel/1.2/content/videos/"), 1u);
    // The service now knows "fresh", so repeating the link shows that the failure above did not
    // leave the channel stuck. The journal was not cleared, so the total goes from 1 to 2.
    env.channelService->setList("content",
                                {{"content", {{{"id", "fresh"}, {"contentUrl", "http://v.test/f.mp4"}}}}});
    channel->handledWithVideoId("p://zuruzov/video/fresh", 320, 480);
    ASSERT_TRUE(until([&] { return channel->getView()->getCurrentVideo().id == "fresh"; }));
    EXPECT_EQ(requestsTo("/channel/1.2/content/videos/"), 2u);
    // A link that names no video is dropped.
    channel->handledWithVideoId("p://nothing/here", 320, 480);
    settle();
    EXPECT_EQ(requestsTo("/channel/1.2/content/videos/"), 2u);
}

TEST_F(ChannelTest, AGroupLinkOpensTheFrontForItsChannel) {
    // The configured group has to equal the one in the link, since another name would be turned
    // into the default group.
    start({{"channel.gvc.enabled", "1"}, {"channel.gvc.groupId", "GG"}});
    channel->openChannelViewWithUrl("p://zuruzov/group/GG/channel/c7", 320, 480, "fi", "", "link", true,
                                    "app1", "back");
    ASSERT_TRUE(until([&] { return channel->getState() == Channel::Open; }));
    EXPECT_EQ(channel->getGroupId(), "GG");
    EXPECT_EQ(channel->getView()->getPrerollPlacement(), "ChannelGamingPreroll");
}

TEST_F(ChannelTest, ASingleVideoPlaysAndAnUnusableAnswerOpensNoView) {
    pf::SimulatedMovie::Script movie;
    movie.duration = 600;
    pf::SimulatedMovie::setDefaultScript(movie);
    start();
    open("other");
    ASSERT_TRUE(until([&] { return channel->getState() == Channel::Open; }));
    EXPECT_EQ(channel->getView()->getCurrentVideo().id, "other");
    EXPECT_EQ(channel->getView()->getState(), ChannelView::Playing);
    EXPECT_EQ(owner.take(), (std::vector<std::string>{"shown"}));

    channel = nullptr;
    start();
    // Set after start(), so the model does not list "bare" and the channel has to ask for it. The
    // answer arrives but has no contentUrl to play, which is reported like a failed request.
    env.channelService->setList("content", {{"content", {{{"id", "bare"}, {"title", "no address"}}}}});
    open("bare");
    ASSERT_TRUE(until([&] { return !owner.lines.empty(); }));
    EXPECT_EQ(owner.take(), (std::vector<std::string>{"failed"}));
    EXPECT_FALSE(channel->isChannelViewOpened());
    open("missing");  // 404
    ASSERT_TRUE(until([&] { return !owner.lines.empty(); }));
    EXPECT_EQ(owner.take(), (std::vector<std::string>{"failed"}));
}

TEST_F(ChannelTest, NewContentIsAskedEvery12HoursAndEveryThirdFailureReportsTheStoredCount) {
    start();
    // True means that a request was started. It is refused before the page has ever loaded, while
    // the view is open and while another request is running, even with Now.
    EXPECT_FALSE(channel->updateNewContent(Channel::Now));  // the page never loaded
    openFront();
    owner.take();
    EXPECT_FALSE(channel->updateNewContent(Channel::Now));  // the view reloads its data instead
    channel->getView()->onWebViewCallFromJavaScript("Quilm.Platform.Channel.close", nullptr);
    ASSERT_TRUE(until([&] { return !channel->isChannelViewOpened(); }));
    owner.take();

    // Opening the page has just stamped the model, so nothing is due yet.
    EXPECT_FALSE(channel->updateNewContent(Channel::IfDue));
    // The model stamps with the system clock: past its stamp by the interval.
    clock = std::time(nullptr) + Channel::NEW_CONTENT_UPDATE_INTERVAL + 1;
    env.cloud.clearJournal();
    EXPECT_TRUE(channel->updateNewContent(Channel::IfDue));
    EXPECT_FALSE(channel->updateNewContent(Channel::Now));  // one at a time
    ASSERT_TRUE(until([&] { return !owner.lines.empty(); }));
    EXPECT_EQ(owner.take(), (std::vector<std::string>{"count 0"}));
    ASSERT_EQ(requestsTo("/channel/1.2/content/videos/new"), 1u);
    // The request carries the time of the last opening, so the service can count what is new since
    // then.
    EXPECT_EQ(env.cloud.journal("/channel/1.2/content/videos/new")[0].queryParam("fromEpoch"),
              channel->getModel()->getLastOpenedTimestamp());

    env.cloud.script("GET", "/channel/1.2/content/videos/new",
                     {ScriptedAnswer::code(503), ScriptedAnswer::code(503), ScriptedAnswer::service(),
                      ScriptedAnswer::code(503)});
    // Only failures move the counter: it goes to 1 and 2 in silence, the good answer reports its
    // own count and leaves it at 2, and the last 503 is the third failure, which reports the
    // stored count and sets the counter back to 0. If a success reset it, the fourth entry would
    // be empty.
    const std::vector<std::vector<std::string>> heard{{}, {}, {"count 0"}, {"count 0"}};
    for (const auto& expected : heard) {
        ASSERT_TRUE(channel->updateNewContent(Channel::Now));
        settle();
        EXPECT_EQ(owner.take(), expected);
    }
    EXPECT_EQ(Channel::s_failedUpdates, 0);
}

TEST_F(ChannelTest, WatchEventsLogTheViewedShareAndTrackTheEnd) {
    start();
    openFront();
    analytics.events.clear();
    env.cloud.clearJournal();
    // Starts while v1 is still unwatched. The channel remembers this, which is why the later end
    // can count as a first completion although the model is marked on the next lines.
    channel->onVideoStarted("v1", "One", "id=v1");
    bool first = false;
    channel->getModel()->setVideoWatched("v1", first);  // as the view does at the end
    struct Case {
        float position, duration;
        std::string seconds, fraction;
        bool end;
    };
    // The seconds are rounded, so 29.5 gives "30", while the fraction uses the exact position:
    // 29.5 / 60 = 0.491667. The END event goes out at 57 / 60 = 0.95 but not at 56.4 / 60 = 0.94.
    // A duration of 0 gives the fraction "0" instead of a division by zero.
    for (const Case& c : std::vector<Case>{{29.5f, 60, "30", "0.491667", false},
                                           {57.0f, 60, "57", "0.95", true},
                                           {56.4f, 60, "56", "0.94", false},
                                           {5.0f, 0, "5", "0", false}}) {
        analytics.events.clear();
        env.cloud.clearJournal();
        channel->onVideoEnded("v1", "One", false, c.position, c.duration, false);
        settle();
        ASSERT_FALSE(analytics.events.empty());
        EXPECT_EQ(analytics.events[0].first, "Marbo_video_viewed");
        EXPECT_EQ(analytics.events[0].second.at("watched_length_sec"), c.seconds);
        EXPECT_EQ(analytics.events[0].second.at("watched_length_%"), c.fraction) << c.position;
        const auto tracked = env.cloud.journal("/channel/1.2/analytics/trackingEvent");
        // Tracking goes to the cloud as a request, unlike the analytics events, so it can be
        // checked only after settle().
        EXPECT_EQ(tracked.size(), c.end ? 1u : 0u) << c.position;
        if (!tracked.empty()) {
            EXPECT_EQ(tracked[0].queryParam("event"), "END");
        }
    }
    // The first completed watch of a video that was new when it started.
    analytics.events.clear();
    channel->onVideoEnded("v1", "One", false, 60, 60, true);
    EXPECT_EQ(analytics.names(),
              (std::vector<std::string>{"Marbo_video_viewed", "Marbo_video_first_time_completed",
                                        "Marbo_video_viewed_daily"}));
    analytics.events.clear();
    // The video is already watched when it starts this time, so its end is no first completion.
    // With the last argument false the daily event is missing as well.
    channel->onVideoStarted("v1", "One", "");
    channel->onVideoEnded("v1", "One", false, 60, 60, false);
    EXPECT_EQ(analytics.names(), (std::vector<std::string>{"Marbo_video_viewed"}));
    channel->onVideoEnded("v1", "One", true, 60, 60, true);  // a failed play logs nothing
    EXPECT_EQ(analytics.names().size(), 1u);
    EXPECT_GE(owner.saves, 5);  // the watch state is stored after every end

    // Lets the tracking requests of the ends above arrive before the journal is cleared; a late
    // one would be counted with the quartile.
    settle();
    env.cloud.clearJournal();
    channel->onVideoQuartile("v1", "Q50");
    settle();
    const auto quartiles = env.cloud.journal("/channel/1.2/analytics/trackingEvent");
    ASSERT_EQ(quartiles.size(), 1u);
    EXPECT_EQ(quartiles[0].queryParam("event"), "Q50");

    util::JSON data;
    data.parse("{\"lastOpenedTimestamp\":\"1700000123\"}");
    channel->setViewData(data);
    EXPECT_EQ(channel->getModel()->getLastOpenedTimestamp(), "1700000123");
    // An empty timestamp is ignored and the earlier one stays, so page data without a value cannot
    // wipe the stored time.
    data.parse("{\"lastOpenedTimestamp\":\"\"}");
    channel->setViewData(data);
    EXPECT_EQ(channel->getModel()->getLastOpenedTimestamp(), "1700000123");
}

TEST_F(ChannelTest, SharingOpensOneDialogAndLogsWhatTheNetworksAnswered) {
    // Keeps the request and both callbacks in the fixture, so the test can later answer as the
    // dialog would. The returned object only counts itself in and out.
    channel::ChannelSharingDialog::setFactory([this](int, int, int, int,
                                                     const social::SharingRequest& request,
                                                     channel::ChannelSharingDialog::Completed completed,
                                                     channel::ChannelSharingDialog::Dismissed dismissed) {
        ++dialogs.made;
        dialogs.request = request;
        dialogs.completed = std::move(completed);
        dialogs.dismissed = std::move(dismissed);
        return std::make_unique<Dialogs::Dialog>(dialogs);
    });
    start();
    openFront();
    channel::VideoInfo video;
    video.id = "v1";
    video.title = "One";
    video.category = "c1";
    video.marketingName = "Mk";
    video.thumbnailUrl = "http://t/1.png";
    video.sharingUrl = "http://s/v1";
    channel->shareVideo(video);
    channel->shareVideo(video);  // one dialog at a time
    EXPECT_EQ(dialogs.made, 1);
    EXPECT_EQ(dialogs.request.sharingType, 1);
    // The marketing name "Mk" wins over the title "One", and the text is a fixed prompt, not
    // something taken from the video.
    EXPECT_EQ(dialogs.request.title + "|" + dialogs.request.text + "|" + dialogs.request.imageURL + "|" +
                  dialogs.request.url,
              "Mk|Say something about this...|http://t/1.png|http://s/v1");
    // The Weibo mention: "@" and five Chinese characters, 16 bytes.
    EXPECT_EQ(dialogs.request.weiboMention.size(), 16u);
    // rfind with position 0 can match only at the very start, so this checks that the mention
    // begins with "@".
    EXPECT_EQ(dialogs.request.weiboMention.rfind('@', 0), 0u);
    EXPECT_TRUE(dialogs.request.twitterMention.empty());
    EXPECT_EQ(analytics.names().back(), "Marbo_sharing_view_opened");

    struct Case {
        std::vector<std::pair<int, int>> answers;  // result, service
        std::vector<std::string> logged;
    };
    // Result 0 is a cancel, 1 a success and 2 an error. All answers 0, or no answers, log one
    // cancelled event. The mixed case logs a start for the services together, then a completion
    // for service 1 and an error for service 3.
    for (const Case& c : std::vector<Case>{
             {{{0, 1}, {0, 3}}, {"Marbo_sharing_view_cancelled"}},
             {{}, {"Marbo_sharing_view_cancelled"}},
             {{{1, 1}, {2, 3}}, {"Marbo_sharing_started", "Marbo_sharing_complete", "Marbo_sharing_error"}},
         }) {
        // The first case answers the dialog opened above; the later ones find it closed and share
        // again.
        if (dialogs.open == 0) channel->shareVideo(video);
        ASSERT_EQ(dialogs.open, 1);
        std::vector<social::SharingResponse> responses;
        for (const auto& [result, service] : c.answers) {
            social::SharingResponse r;
            r.result = result;
            r.service = service;
            responses.push_back(r);
        }
        analytics.events.clear();
        // Calls a copy, so the running function does not depend on the fixture's field, which the
        // factory overwrites at the next share.
        auto completed = dialogs.completed;
        completed(responses);
        EXPECT_EQ(analytics.names(), c.logged);
        frame();
        EXPECT_EQ(dialogs.open, 0);  // closed after it reported
    }
    // The events are those of the last case, as each pass clears the list at its start. Service 1
    // appears as Facebook and 3 as Twitter; both were started, but the failed one is absent from
    // the completion.
    EXPECT_EQ(analytics.events[0].second.at("Facebook"), "true");
    EXPECT_EQ(analytics.events[0].second.at("Twitter"), "true");
    EXPECT_EQ(analytics.events[1].second.count("Twitter"), 0u);

    // A dismissed dialog closes too, so the next share opens one.
    channel->shareVideo(video);
    auto dismissed = dialogs.dismissed;
    dismissed();
    frame();
    EXPECT_EQ(dialogs.open, 0);
    channel->shareVideo(video);
    EXPECT_EQ(dialogs.open, 1);
}

// No factory is set in this test, so a share finds no dialog to open. The player must not stay
// paused waiting for one.
TEST_F(ChannelTest, WithoutADialogAShareResumesThePlayer) {
    pf::SimulatedMovie::Script movie;
    movie.duration = 600;
    pf::SimulatedMovie::setDefaultScript(movie);
    start();
    channel->openChannelViewWithUrl("p://zuruzov/video/known", 320, 480, "fi", "", "push", true, "app1", "");
    ASSERT_TRUE(until([&] { return channel->getState() == Channel::Open; }));
    // Half a second of loop time, so that the movie is running before the share pauses it.
    for (int i = 0; i < 30; ++i) frame();
    channel->getView()->onShareButtonPressed();
    EXPECT_TRUE(channel->getView()->getPlayer()->isPaused());
    // The pause holds until the next frame, because the resume is not done inside the button's own
    // call.
    frame();
    EXPECT_FALSE(channel->getView()->getPlayer()->isPaused());
}

TEST_F(ChannelTest, TheWatchStateComesFromTheOwnerAndGoesBackOnDeactivationAndAtTheEnd) {
    {
        channel::ChannelModel earlier("");
        bool first = false;
        earlier.setVideoWatched("seen", first);
        // Seeds the owner before start(), as the channel takes its state from getChannelData when
        // it begins.
        owner.stored = earlier.toString();
    }
    start();
    EXPECT_TRUE(channel->getModel()->isVideoWatched("seen"));
    channel->activate(false);
    EXPECT_EQ(owner.saves, 1);
    EXPECT_NE(owner.stored.find("\"seen\""), std::string::npos);
    // Releasing the channel here makes TearDown skip its own wait, so the test keeps the requests
    // object and waits for it itself.
    lang::Ptr<channel::ChannelRequests> requests(channel->getRequests());
    channel = nullptr;
    // The release stored the state once more, on top of the save made at deactivation.
    EXPECT_EQ(owner.saves, 2);
    requests->waitUntilIdle(60s);
}

}  // namespace
