/*
 * Takes a ChannelView through its states with a front page served by the local cloud and run in a
 * headless page. Input comes from the page's calls, from player and ad reports, and from the
 * controller's own methods; results are read from the state, from the Reports and AdsJournal
 * lines, and from what the page's functions heard. Time-outs and movies follow a manual clock,
 * while addresses and pages are made by worker threads in real time: runFor serves the first,
 * until the second. Journals keep growing until take() empties them, so tests clear them before
 * the step they check.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cloud/channel/ChannelAdPlacements.h"
#include "cloud/channel/ChannelAdsManager.h"
#include "cloud/channel/ChannelModel.h"
#include "cloud/channel/ChannelRequests.h"
#include "cloud/channel/ChannelVideoPlayer.h"
#include "cloud/channel/ChannelView.h"
#include "cloud/channel/ChannelViewListener.h"
#include "cloud/channel/ChannelWebView.h"
#include "cloud/channel/HalvernChannelAudioEngine.h"
#include "cloud/channel/tests/ChannelTestSupport.h"
#include "cloud/core/CloudServiceException.h"
#include "engine/framework/App.h"
#include "engine/framework/Events.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/lang/event/Events.h"
#include "engine/pf/VideoPlayer.h"
#include "engine/pf/VideoPlayerImpl.h"
#include "engine/pf/WebView.h"
#include "engine/pf/video/SimulatedMovie.h"
#include "engine/pf/video/TSVideoPlayerDelegate.h"
#include "engine/pf/webview/HeadlessPageBackend.h"
#include "engine/util/JSON.h"
#include "testing/EventPump.h"

namespace {

using channel::ChannelView;
using pf::SimulatedMovie;
using namespace std::chrono_literals;

constexpr uint64_t STEP_MICROS = 1000000 / 60;  // one frame
// Derived from the truncated 16666 microseconds and not from 1/60, so the deferred call queue and
// the loop's clock advance by the same amount each frame.
constexpr float STEP_SECONDS = STEP_MICROS / 1e6f;

// Notes each call before it may throw, so a failing engine still shows what it was asked to do.
struct Sounds : channel::HalvernChannelAudioEngine {
    void loadSound(const std::string& path, const std::string& name) override {
        calls.push_back("load " + path + " " + name);
        if (failing) throw std::runtime_error("no such file");
    }
    void unloadSound(const std::string& name) override { calls.push_back("unload " + name); }
    int32_t playSound(const std::string& name) override {
        calls.push_back("play " + name);
        if (failing) throw std::runtime_error("no device");
        return 1;
    }
    std::vector<std::string> calls;
    bool failing = false;
};

// What the view told its controller, one line a report.
struct Reports : channel::ChannelViewListener, channel_test::Lines {
    void onChannelViewLoaded(bool success) override { add(success ? "loaded 1" : "loaded 0"); }
    void onShowCredits() override { add("credits"); }
    void onChannelViewClosed() override { add("closed"); }
    void setViewData(const util::JSON& data) override { add("data " + data.toString()); }
    void onVideoStarted(const std::string& id, const std::string& name, const std::string& query) override {
        add("started " + id + " " + name + " " + query);
    }
    void onVideoEnded(const std::string& id, const std::string& name, bool skip, float position,
                      float duration, bool firstOfDay) override {
        char line[96];
        // The two bools are promoted to int when passed to snprintf and print as 0 or 1.
        std::snprintf(line, sizeof line, " skip %d %.1f %.1f first %d", skip, position, duration, firstOfDay);
        add("ended " + id + " " + name + line);
    }
    void onVideoQuartile(const std::string& id, const std::string& quartile) override {
        add("quartile " + id + " " + quartile);
        // Runs inside the view's report, so the hook can read the clock at the very frame of the
        // quartile.
        if (onQuartile) onQuartile(quartile);
    }
    void onAllVideosWatched() override { add("all videos"); }
    void onAllEpisodesWatched() override { add("all episodes"); }
    void logEvent(const std::string& name, const std::map<std::string, std::string>& parameters) override {
        std::string line = "log " + name;
        // A std::map is walked in key order, so the line does not depend on the order in which the
        // page wrote its parameters.
        for (const auto& [key, value] : parameters) line += " " + key + "=" + value;
        add(line);
    }
    void shareVideo(const channel::VideoInfo& video) override {
        add("share " + video.id + " " + video.title);
    }
    std::function<void(const std::string&)> onQuartile;
};

// The ads manager's stand-in: records what it is asked, with the values.
struct AdsJournal : channel_test::Lines {
    // Filled in through JournalAds::setListener. Tests call it to play the part of an ad that
    // changes state.
    channel::ChannelAdPlacements::Listener* listener = nullptr;
    // What show() returns. False stands for an ad that is not ready, and the view then has to go
    // on without it.
    bool showAnswer = true;
};

std::string joined(const std::map<std::string, std::string>& values) {
    std::string text;
    for (const auto& [key, value] : values) text += (text.empty() ? "" : ",") + key + "=" + value;
    return text;
}

// Holds a reference to the journal, because the factory hands out a new object on each request
// while the lines must stay readable in the fixture. The journal has to outlive the view.
class JournalAds : public channel::ChannelAdPlacements {
public:
    explicit JournalAds(AdsJournal& journal) : m_journal(journal) {}
    void setListener(Listener* listener) override { m_journal.listener = listener; }
    void addPlacement(const std::string& p) override { m_journal.add("add " + p); }
    bool show(const std::string& p) override {
        m_journal.add("show " + p);
        return m_journal.showAnswer;
    }
    void setPlacementParameters(const std::string& p, const std::map<std::string, std::string>& m) override {
        m_journal.add("parameters " + p + " " + joined(m));
    }
    void setPlacementContext(const std::string& p, const std::map<std::string, std::string>& m) override {
        m_journal.add("context " + p + " " + joined(m));
    }
    void refresh(const std::string& p) override { m_journal.add("refresh " + p); }

private:
    AdsJournal& m_journal;
};

// A test identity that notes tokens asked for on the main thread and can
// hold every token request until it is opened.
class GatedIdentity : public localcloud::TestIdentity {
public:
    using TestIdentity::TestIdentity;
    // Blocks the calling thread while the gate is closed. The count is taken before the wait, so a
    // request on the main thread is noted even if it would then hang there.
    std::string getAccessToken(int level) override {
        if (std::this_thread::get_id() == m_main) ++askedOnMain;
        {
            std::unique_lock<std::mutex> lock(m_gateLock);
            // The predicate lets a request through at once when the gate is already open and
            // guards against spurious wakeups.
            m_gate.wait(lock, [this] { return m_open; });
        }
        // Called after the gate's lock is released, so requests let through together do not queue
        // behind one another here.
        return TestIdentity::getAccessToken(level);
    }
    // Requests made from now on wait until open(). Waiting for the workers to become idle before
    // opening again would not end, so TearDown opens the gate first.
    void close() {
        std::lock_guard<std::mutex> lock(m_gateLock);
        m_open = false;
    }
    void open() {
        std::lock_guard<std::mutex> lock(m_gateLock);
        m_open = true;
        // Wakes all waiters, since two loads may each have an address held at the gate.
        m_gate.notify_all();
    }
    std::atomic<int> askedOnMain{0};

private:
    // Taken at construction, so the identity has to be created on the thread that runs the loop.
    std::thread::id m_main = std::this_thread::get_id();
    std::mutex m_gateLock;
    std::condition_variable m_gate;
    bool m_open = true;
};

// Goes in front of each call name. The view expects it at the very start of the text: the same
// call with "prefix " before it is ignored in the test of exact names.
const char* const FRONT_PREFIX = "Quilm.Platform.Channel.";

struct ChannelViewTest : ::testing::Test {
    framework::MainLoop loop;
    channel_test::ChannelCloud env;
    channel_test::HttpPages pages;
    lang::Ptr<GatedIdentity> identity;
    lang::Ptr<channel::ChannelRequests> requests;
    // Held by pointer so that watchedBefore can swap it. A view keeps the address it was given, so
    // the swap has to come before the view is made.
    std::unique_ptr<channel::ChannelModel> owned = std::make_unique<channel::ChannelModel>("");
    channel::ChannelModel& model() { return *owned; }
    Sounds sounds;
    Reports reports;
    AdsJournal ads;
    lang::Ptr<ChannelView> view;

    void SetUp() override {
        loop.useManualClock(STEP_MICROS);
        SimulatedMovie::reset();
        // The factory captures the fixture, so it must be in place before a view is made and is
        // taken out again in TearDown.
        channel::ChannelAdPlacements::setFactory(
            [this](qcs::Identity*, int, int) { return std::make_unique<JournalAds>(ads); });
        configure();
        channel::ChannelViewOptions options;
        options.width = 320;
        options.height = 480;
        // Long enough that no load times out while a loaded machine starts
        // its workers; the tests of the time-out set the controller's 60 s.
        options.timeoutSeconds = 600;
        options.imagesPath = "img";
        env.configuration->setViewOptions(options);
        // Separate from the identity under the session's configuration, so configure() can still
        // fetch while this gate is closed.
        identity = new GatedIdentity(env.cloud.address(), "app1", [this] {
            return env.cloud.tokens().issue("access", "dev1", 0, 3600s).value;
        });
        requests = new channel::ChannelRequests(env.configuration, identity);
    }
    // The order matters: opening the gate frees held workers, dropping the view ends its use of
    // the fixture's objects, and only then can the requests become idle. The frames pumped
    // afterwards let deferred calls run before the factory is cleared.
    void TearDown() override {
        identity->open();
        view = nullptr;
        EXPECT_TRUE(requests->waitUntilIdle(60s));
        testing_support::pumpFrames(2);
        channel::ChannelAdPlacements::setFactory(nullptr);
        SimulatedMovie::reset();
    }
    void configure(nlohmann::json keys = nlohmann::json::object()) {
        // The age rating is switched on unless a test gives its own value.
        if (!keys.contains("channel.videoAgeRating")) keys["channel.videoAgeRating"] = "1";
        env.configure(keys);
    }

    void setTimeout(int seconds) {
        // Changes a copy and sets it back, so the size and image folder chosen in SetUp stay.
        // Tests call this before they load a view.
        channel::ChannelViewOptions options = env.configuration->getViewOptions();
        options.timeoutSeconds = seconds;
        env.configuration->setViewOptions(options);
    }
    // Passes plain pointers to the fixture's members, so these must outlive the view; TearDown
    // therefore drops the view itself. An earlier view that nobody else holds goes away here.
    void makeView(const std::string& clientId = "app1") {
        view = new ChannelView(&reports, &sounds, env.configuration.get(), &model(), requests.get(),
                               identity.get(), true, clientId, "", "ZuruzOv");
    }
    // One frame: the host's loop (pages, movies) and the deferred call queue.
    void frame() {
        loop.turn(false);
        lang::event::process(STEP_SECONDS);
    }
    void runFor(double seconds) {
        // Runs whole frames and so may overshoot by up to one frame, about 17 ms. Checks near a
        // time limit leave more room than that.
        const uint64_t target = loop.nowMicros() + static_cast<uint64_t>(seconds * 1e6 + 0.5);
        while (loop.nowMicros() < target) frame();
    }
    // Frames until done, waiting a little between them for workers.
    bool until(const std::function<bool()>& done) {
        // The deadline is in real time because workers are. Each round still moves the manual
        // clock by a frame, some 17 ms for little more than 1 ms of sleep, which is how a slow
        // worker could use up a short view time-out.
        const auto deadline = std::chrono::steady_clock::now() + testing_support::EVENT_WAIT_LIMIT;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            frame();
            std::this_thread::sleep_for(1ms);
        }
        // Asks once more, so a condition met by the last frame before the deadline still counts.
        return done();
    }
    pf::HeadlessPageBackend* page() {
        // The cast relies on the tests running with the headless backend, and the view must
        // already have its web view.
        return static_cast<pf::HeadlessPageBackend*>(view->getWebView()->getWebView()->getBackend());
    }
    // What the page's functions heard since the last call: "name [args]".
    std::vector<std::string> heard() {
        for (int i = 0; i < 5; ++i) frame();  // scripts run in later turns
        // Every unit outside ASCII escaped, so that what the interpreter
        // holds comes back as it is.
        const std::optional<std::string> text = page()->evaluateScript(
            R"JS(JSON.stringify(received).replace(/[\u007f-\uffff]/g, function (c) {
                return '\\u' + ('0000' + c.charCodeAt(0).toString(16)).slice(-4); }))JS");
        // Empties the page's list with no frame in between, so nothing the page hears is lost or
        // read twice.
        page()->evaluateScript("received.length = 0");
        std::vector<std::string> lines;
        if (text) lines = nlohmann::json::parse(*text).get<std::vector<std::string>>();
        return lines;
    }
    // Wrapped in ASSERT_NO_FATAL_FAILURE by its callers: a front that never
    // shows leaves no player for the test to go on with.
    void showFront(const std::string& channelId = "", const std::string& groupId = "ZuruzOv",
                   bool back = false) {
        // Keeps a view the test has already made, for example one with its own client id.
        if (!view) makeView();
        view->loadChannelView("1700000000", channelId, groupId, back);
        // Any way out of Loading ends the wait, so a failed load shows at once in the next check
        // and not after the whole limit.
        ASSERT_TRUE(until([&] { return view->getState() != ChannelView::Loading; }));
        ASSERT_EQ(view->getState(), ChannelView::Shown);
    }
    // The arguments of a heard line, parsed.
    static nlohmann::json arguments(const std::string& line) {
        // Splits at the first space; the function names contain none. "show []" gives an empty
        // array.
        return nlohmann::json::parse(line.substr(line.find(' ') + 1));
    }
    // Goes straight into the view's handler as if the page had called, so a test can check state
    // and reports on the next line without running frames.
    void call(const std::string& text) {
        view->onWebViewCallFromJavaScript(text, view->getWebView()->getWebView());
    }
    static std::string openCall(const nlohmann::json& video) {
        // dump() escapes quotes and line breaks, so any title or id makes one well-formed
        // argument.
        return std::string(FRONT_PREFIX) + "v2.openVideo(" + video.dump() + ")";
    }
    // Needs a view that has already opened a video.
    pf::VideoPlayer::VideoPlayerImpl* player() { return view->getPlayer()->getPlayer()->getImpl(); }
    // Sets the default script and not one for a single address, because the view appends the
    // device query to the address it plays.
    static void movie(double duration) {
        SimulatedMovie::Script script;
        script.loadSeconds = 0.1;
        script.duration = duration;
        SimulatedMovie::setDefaultScript(script);
    }
    // A player who has watched a video in an earlier run: no ad-free
    // video is left.
    void watchedBefore() {
        // An output parameter of setVideoWatched; its value does not matter here.
        bool first = false;
        owned->setVideoWatched("old", first);
        // Writing the model to text and reading it back stands for a restart of the game: the
        // video stays watched, while the new model begins with no ad-free videos.
        owned = std::make_unique<channel::ChannelModel>(owned->toString());
        ASSERT_EQ(model().getAdFreeVideos(), 0);
    }
};

TEST_F(ChannelViewTest, ReadyHandsThePageItsDataOnceWithTheWorkersTokenAndShows) {
    makeView();
    // The three sounds are loaded while the view is being made, before any page is asked for.
    EXPECT_EQ(sounds.calls,
              (std::vector<std::string>{
                  "load halverndata/audio/sfx/channel/channel_toggle_button.mp3 channel_toggle_button",
                  "load halverndata/audio/sfx/channel/channel_swipe.mp3 channel_swipe",
                  "load halverndata/audio/sfx/channel/marbo_transition.mp3 marbo_transition"}));
    sounds.calls.clear();
    bool first = false;
    // Marked as b, then a; the page's data below lists them in key order.
    model().setVideoWatched("b", first);
    model().setVideoWatched("a", first);
    view->loadChannelView("1700000000", "", "ZuruzOv", true);
    EXPECT_EQ(view->getState(), ChannelView::Loading);
    EXPECT_EQ(view->onWebViewLinkClicked("http://x.test/", nullptr), 1);  // loading: links load
    ASSERT_TRUE(until([&] { return view->getState() != ChannelView::Loading; }));
    EXPECT_EQ(view->getState(), ChannelView::Shown);
    EXPECT_EQ(reports.take(), (std::vector<std::string>{"loaded 1"}));
    EXPECT_EQ(sounds.calls, (std::vector<std::string>{"play marbo_transition"}));
    EXPECT_TRUE(page()->isVisible());
    EXPECT_EQ(view->onWebViewLinkClicked("http://x.test/", nullptr), 0);  // shown: they do not

    // The token the page gets is the one the address was made with, and
    // nothing asked the identity for it on the main thread.
    EXPECT_EQ(identity->askedOnMain.load(), 0);
    // The qualified call goes past the gate and its counter, so reading the token here cannot
    // disturb what the test measures.
    const std::string token = identity->TestIdentity::getAccessToken(0);  // the one it holds
    ASSERT_EQ(pages.requested.size(), 1u);
    EXPECT_NE(pages.requested[0].find("&accessToken=" + token), std::string::npos);
    // Written out in key order to match the page's text exactly. The base address goes through
    // JSON so that it is quoted and escaped the same way.
    const std::string data = "{\"accessToken\":\"" + token +
                             "\",\"clientId\":\"app1\",\"lastOpenedTimestamp\":\"1700000000\","
                             "\"platformVersion\":\"2.0\",\"url\":" +
                             nlohmann::json(env.configuration->getBaseUrl()).dump() +
                             ",\"watchedVideos\":{\"a\":1,\"b\":1}}";
    // The page gets its data first and is told to show itself last. "showBackButton" is there
    // because the load above passed true as its last argument.
    EXPECT_EQ(heard(), (std::vector<std::string>{"v2.onInitialized [" + data + "]",
                                                 "v2.openDefaultView [{\"groupId\":\"ZuruzOv\"}]",
                                                 "showBackButton []", "show []"}));

    // A second ready does nothing.
    call(std::string(FRONT_PREFIX) + "ready");
    EXPECT_TRUE(heard().empty());
    EXPECT_TRUE(reports.lines.empty());
    // Dropping the last reference destroys the view, which unloads its sounds.
    view = nullptr;
    EXPECT_EQ(sounds.calls.back(), "unload marbo_transition");
}

TEST_F(ChannelViewTest, TheFirstViewOpensTheNamedChannelOrTheDefaultView) {
    struct Case {
        std::string channelId, groupId;
        std::string expected;
    };
    for (const Case& c :
         std::vector<Case>{{"abc", "g", "openChannel [{\"channelId\":\"abc\",\"groupId\":\"g\"}]"},
                           {"", "g2", "v2.openDefaultView [{\"groupId\":\"g2\"}]"}}) {
        // Without this showFront would load into the previous row's view.
        view = nullptr;
        ASSERT_NO_FATAL_FAILURE(showFront(c.channelId, c.groupId));
        const std::vector<std::string> lines = heard();
        // One line fewer than in the test above, since no back button was asked for: data, first
        // view, show.
        ASSERT_EQ(lines.size(), 3u) << c.expected;
        EXPECT_EQ(lines[1], c.expected);
        EXPECT_EQ(lines[2], "show []");
    }
}

TEST_F(ChannelViewTest, APageThatNeverSaysReadyFailsOnceAtTheTimeOut) {
    setTimeout(60);
    // The page has the list that heard() reads but never calls ready.
    pages.others["http://front.test/cinema"] = "<title>Silent</title><script>var received = [];</script>";
    configure({{"channel.front_url", "http://front.test/cinema"}});
    makeView();
    view->loadChannelView("", "", "ZuruzOv", false);
    ASSERT_TRUE(until([&] { return pages.requested.size() == 1; }));
    // Frames spent waiting for the request count towards the 60 s as well. The half second left
    // over is room for about 30 of them.
    runFor(59.5);
    EXPECT_EQ(view->getState(), ChannelView::Loading);
    EXPECT_TRUE(reports.lines.empty());
    runFor(1.0);
    EXPECT_EQ(view->getState(), ChannelView::Failed);
    // Runs on after the failure, so a second report would show up in the check below.
    runFor(5.0);
    EXPECT_EQ(reports.take(), (std::vector<std::string>{"loaded 0"}));
}

TEST_F(ChannelViewTest, AnOldLoadsTimeOutAndLateAddressesTouchNoLaterLoad) {
    setTimeout(60);
    identity->close();  // every address waits for its token
    makeView();
    view->loadChannelView("", "", "ZuruzOv", false);
    // The second load starts at 40 s. At 65 s the first one's limit of 60 is over while the second
    // has used 25; at 105 s the second's limit, due at 100, is over too.
    runFor(40);
    view->loadChannelView("", "", "ZuruzOv", false);
    runFor(25);  // the first load's time-out has passed
    EXPECT_EQ(view->getState(), ChannelView::Loading);
    EXPECT_TRUE(reports.lines.empty());
    runFor(40);  // the second's has too
    EXPECT_EQ(view->getState(), ChannelView::Failed);
    identity->open();
    ASSERT_TRUE(requests->waitUntilIdle(60s));
    // The workers are idle by now; these frames hand their late answers to the view on the main
    // thread.
    runFor(1);
    EXPECT_TRUE(pages.requested.empty());  // neither late address was loaded
    EXPECT_EQ(view->getState(), ChannelView::Failed);
    EXPECT_EQ(reports.take(), (std::vector<std::string>{"loaded 0"}));
}

TEST_F(ChannelViewTest, AnEarlierLoadsAddressIsNotLoadedIntoALaterLoad) {
    pages.others["http://old.test/front"] = "<title>Old</title><script>var received = [];</script>";
    configure({{"channel.front_url", "http://old.test/front"}});
    // Holds back the first load's address until the second load has begun.
    identity->close();
    makeView();
    view->loadChannelView("", "", "ZuruzOv", false);
    runFor(1);
    // Changes the front address while both tokens are still held, which tells the two loads apart
    // by host.
    configure();  // the cloud's own front page from now on
    view->loadChannelView("", "", "ZuruzOv", false);
    identity->open();  // both addresses arrive while the second load waits
    ASSERT_TRUE(until([&] { return view->getState() != ChannelView::Loading; }));
    EXPECT_EQ(view->getState(), ChannelView::Shown);
    for (const std::string& url : pages.requested) EXPECT_EQ(url.find("old.test"), std::string::npos) << url;
    EXPECT_EQ(reports.take(), (std::vector<std::string>{"loaded 1"}));
}

TEST_F(ChannelViewTest, AFailedAddressOrPageLoadFails) {
    // The front route refuses the request (the page load fails).
    env.cloud.script("GET", "/channelfront/1.2/cinemaPanel", {localcloud::ScriptedAnswer::code(503)});
    makeView();
    view->loadChannelView("", "", "ZuruzOv", false);
    ASSERT_TRUE(until([&] { return view->getState() != ChannelView::Loading; }));
    EXPECT_EQ(view->getState(), ChannelView::Failed);
    // No token: the address cannot be made.
    lang::Ptr<localcloud::TestIdentity> refusing(new localcloud::TestIdentity(
        env.cloud.address(), "app1",
        []() -> std::string { throw qcs::CloudServiceException("no login", 401); }));
    // Requests of its own, because the fixture's would use the identity that does get a token.
    lang::Ptr<channel::ChannelRequests> refused(new channel::ChannelRequests(env.configuration, refusing));
    lang::Ptr<ChannelView> other(new ChannelView(&reports, nullptr, env.configuration.get(), &model(),
                                                 refused.get(), refusing.get(), true, "app1", "", "g"));
    other->loadChannelView("", "", "g", false);
    ASSERT_TRUE(until([&] { return other->getState() != ChannelView::Loading; }));
    EXPECT_EQ(other->getState(), ChannelView::Failed);
    EXPECT_EQ(reports.take(), (std::vector<std::string>{"loaded 0", "loaded 0"}));
    // Just the first load got as far as asking for a page; without a token there was no address to
    // ask for.
    EXPECT_EQ(pages.requested.size(), 1u);
    // TearDown waits for the fixture's requests, not for these, so they are waited for before they
    // go out of scope.
    refused->waitUntilIdle(60s);
}

TEST_F(ChannelViewTest, APageOfAnotherOriginThatSaysReadyGetsNoToken) {
    setTimeout(60);
    // The front page itself moves on to another origin, so the call to ready comes from a page the
    // view did not ask for.
    pages.others["http://front.test/cinema"] =
        "<title>Front</title><script>location = 'http://elsewhere.test/page';</script>";
    pages.others["http://elsewhere.test/page"] =
        "<title>Other</title><script>var received = []; var Quilm = {Front: {Channel: {API: {v2: {"
        "onInitialized: function (d) { received.push(JSON.stringify(d)); }}}}}};"
        "setTimeout(function () { callNativeFunction('Quilm.Platform.Channel.ready'); }, 0);</script>";
    configure({{"channel.front_url", "http://front.test/cinema"}});
    makeView();
    view->loadChannelView("", "", "ZuruzOv", false);
    // Two requests: the front page and the page it moved to.
    ASSERT_TRUE(until([&] { return pages.requested.size() == 2; }));
    // Gives the second page's script time to call ready, so that still being in Loading means the
    // call was turned down.
    runFor(2);
    EXPECT_EQ(page()->getURL(), "http://elsewhere.test/page");
    EXPECT_EQ(view->getState(), ChannelView::Loading);
    EXPECT_EQ(*page()->evaluateScript("received.length"), "0");
    runFor(60);
    EXPECT_EQ(view->getState(), ChannelView::Failed);
    EXPECT_EQ(*page()->evaluateScript("received.length"), "0");
}

TEST_F(ChannelViewTest, PageCallsReachTheControllerByTheirExactName) {
    ASSERT_NO_FATAL_FAILURE(showFront());
    reports.take();
    sounds.calls.clear();
    struct Case {
        std::string call;
        std::vector<std::string> reports;
        std::vector<std::string> sounds;
    };
    const std::string p = FRONT_PREFIX;
    // Calls with missing arguments, broken JSON or unknown names are dropped without a report.
    // logEvent passes on text parameters, so "n":1 is left out. A share whose length has the wrong
    // type yields an empty record, hence "share" with two spaces and no id or title. The close
    // inside logDebug's text is an argument, not a call.
    const std::vector<Case> cases{
        {p + "playSound(\"channel_swipe\")", {}, {"play channel_swipe"}},
        {p + "playSound(\"any_sound\")", {}, {"play any_sound"}},
        {p + "playSound", {}, {}},
        {p + "setViewData({\"a\":[1,\")\"]})", {"data {\"a\":[1,\")\"]}"}, {}},
        {p + "setViewData({not json})", {}, {}},
        {p + "logEvent({\"name\":\"tap\",\"params\":{\"k\":\"v\",\"n\":1}})", {"log tap k=v"}, {}},
        {p + "logEvent({\"params\":{\"k\":\"v\"}})", {}, {}},
        {p + "v2.logDebug(\"Quilm.Platform.Channel.close\")", {}, {}},
        {p + "allVideosWatched", {"all videos"}, {}},
        {p + "allEpisodesWatched", {"all episodes"}, {}},
        {p + "v2.share({\"id\":\"s1\",\"title\":\"T\"})", {"share s1 T"}, {}},
        {p + "v2.share({\"id\":\"s1\",\"length\":\"long\"})", {"share  "}, {}},
        {p + "v2.shareX({\"id\":\"s1\"})", {}, {}},
        {"prefix " + p + "allVideosWatched", {}, {}},
        {p + "v2.openVideo({\"id\":\"\",\"contentUrl\":\"http://v.test/1\"})", {}, {}},
    };
    for (const Case& c : cases) {
        call(c.call);
        EXPECT_EQ(reports.take(), c.reports) << c.call;
        EXPECT_EQ(sounds.calls, c.sounds) << c.call;
        sounds.calls.clear();
    }
    // A close takes effect some frames later, so one set off by mistake in the table would show
    // itself here.
    runFor(1);
    EXPECT_EQ(view->getState(), ChannelView::Shown);  // nothing above closed the view
    EXPECT_TRUE(reports.lines.empty());

    // A failing sound engine is no failure of the view.
    sounds.failing = true;
    // Passes if no exception leaves the handler; the view must go on to the credits below.
    call(p + "playSound(\"channel_swipe\")");

    call(p + "showCredits");
    EXPECT_EQ(view->getState(), ChannelView::Credits);
    EXPECT_FALSE(page()->isVisible());
    EXPECT_EQ(reports.take(), (std::vector<std::string>{"credits"}));
    call(p + "close");
    // Closing is deferred: one frame after the call the view is still in Credits, and 0.2 s later
    // it is closed.
    frame();
    EXPECT_EQ(view->getState(), ChannelView::Credits);
    runFor(0.2);
    EXPECT_EQ(view->getState(), ChannelView::Closed);
    EXPECT_EQ(reports.take(), (std::vector<std::string>{"closed"}));
}

TEST_F(ChannelViewTest, TheBackKeyReachesTheShownPageUnlessTheClientOptsOut) {
    struct Case {
        std::string clientId;
        bool heard;
    };
    // The opt-out is tied to the exact client id: "Zuruzov2" still gets the key.
    for (const Case& c : std::vector<Case>{{"app1", true}, {"Zuruzov", false}, {"Zuruzov2", true}}) {
        view = nullptr;
        makeView(c.clientId);
        ASSERT_NO_FATAL_FAILURE(showFront());
        // Throws away the lines of the start, so that what remains comes from the keys.
        heard();
        // The menu key must not reach the page; the expected list holds one line, for the back
        // key.
        lang::event::call(framework::KEY_UP, framework::App::KEY_MENU);
        lang::event::call(framework::KEY_UP, framework::App::KEY_BACK);
        EXPECT_EQ(heard(), c.heard ? std::vector<std::string>{"onBackKeyUp []"} : std::vector<std::string>{})
            << c.clientId;
    }
    // The last row's client does hear the back key, so silence from here on is due to the state
    // and not to the client id.
    call(std::string(FRONT_PREFIX) + "showCredits");
    heard();
    lang::event::call(framework::KEY_UP, framework::App::KEY_BACK);
    EXPECT_TRUE(heard().empty());  // only while shown
}

TEST_F(ChannelViewTest, TwoAdFreeVideosThenAPreRollOnTheThird) {
    movie(600);
    watchedBefore();
    // Counting down from 0 starts the round again at 2; the loop below then sees 1 and 0.
    model().countAdFreeVideo();  // 2 left
    ASSERT_NO_FATAL_FAILURE(showFront());
    // Showing the front sets up both placements for the "featured" channel but refreshes the
    // pre-roll alone; the mid-roll is refreshed once a video with an ad point plays.
    EXPECT_EQ(ads.take(), (std::vector<std::string>{"add ChannelInterstitial", "add ChannelMidroll",
                                                    "parameters ChannelInterstitial channel=featured",
                                                    "parameters ChannelMidroll channel=featured",
                                                    "refresh ChannelInterstitial"}));
    const nlohmann::json video = {
        {"id", "v1"}, {"title", "One"}, {"category", "/channels/cats"}, {"contentUrl", "http://v.test/1"}};
    reports.take();
    for (int left : {1, 0}) {
        call(openCall(video));
        EXPECT_EQ(view->getState(), ChannelView::Playing);
        EXPECT_EQ(model().getAdFreeVideos(), left);
        runFor(0.5);
    }
    EXPECT_TRUE(ads.take().empty());
    EXPECT_EQ(reports.take(), (std::vector<std::string>{"started v1 One id=v1", "started v1 One id=v1"}));
    // rfind with position 0 is a test for the beginning of the text. The values are those of the
    // scripted device and the 320 by 480 view; what may follow them is left open.
    EXPECT_EQ(
        player()->getPlayList().at(0).url.rfind("http://v.test/1?on=Linux&ov=12&dm=x86_64&sw=320&sh=480", 0),
        0u);

    call(openCall(video));
    EXPECT_EQ(view->getState(), ChannelView::PreRoll);
    // The ad is shown first and its context set after. The channel "cats" is the last part of the
    // video's category.
    EXPECT_EQ(ads.take(), (std::vector<std::string>{
                              "show ChannelInterstitial",
                              "context ChannelInterstitial channel=cats,videoId=v1,videoName=One"}));
    EXPECT_EQ(model().getAdFreeVideos(), 2);  // the count starts again
    runFor(1);
    EXPECT_EQ(view->getState(), ChannelView::PreRoll);
    ASSERT_NE(ads.listener, nullptr);
    // A report for another placement must not end the wait for this one.
    ads.listener->onAdStateChanged("ChannelMidroll", channel::ChannelAdPlacements::HIDDEN);  // not this one
    runFor(0.5);
    EXPECT_EQ(view->getState(), ChannelView::PreRoll);
    ads.listener->onAdStateChanged("ChannelInterstitial", channel::ChannelAdPlacements::HIDDEN);
    runFor(0.5);
    EXPECT_EQ(view->getState(), ChannelView::Playing);
    // The video is reported as started after the ad has hidden. The earlier check took the first
    // two starts, so this is one new line.
    EXPECT_EQ(reports.take(), (std::vector<std::string>{"started v1 One id=v1"}));
}

TEST_F(ChannelViewTest, AnAdThatCannotShowOrNeverHidesDoesNotHoldTheVideoBack) {
    movie(600);
    watchedBefore();
    ASSERT_NO_FATAL_FAILURE(showFront());
    ads.take();
    const nlohmann::json video = {{"id", "v1"}, {"contentUrl", "http://v.test/1"}};
    // The ad refuses to show, so the video plays at once and the placement is refreshed for a
    // later try.
    ads.showAnswer = false;
    call(openCall(video));
    EXPECT_EQ(view->getState(), ChannelView::Playing);
    EXPECT_EQ(ads.take(),
              (std::vector<std::string>{"show ChannelInterstitial", "refresh ChannelInterstitial"}));

    call(std::string(FRONT_PREFIX) + "v2.openVideo(" +
         nlohmann::json{{"id", "v2"}, {"contentUrl", "http://v.test/2"}, {"noAds", true}}.dump() + ")");
    EXPECT_EQ(view->getState(), ChannelView::Playing);  // no ad asked for
    EXPECT_TRUE(ads.take().empty());

    ads.showAnswer = true;
    // The refused ad did not start the count of ad-free videos again; otherwise this video would
    // play without an ad.
    call(openCall(video));
    EXPECT_EQ(view->getState(), ChannelView::PreRoll);
    // Stops one second short of the limit. The two seconds below then cross it, far enough on both
    // sides for whole frames not to matter.
    runFor(ChannelView::AD_FALLBACK_SECONDS - 1);
    EXPECT_EQ(view->getState(), ChannelView::PreRoll);
    runFor(2);
    EXPECT_EQ(view->getState(), ChannelView::Playing);
    // The ad's late report changes nothing.
    ads.listener->onAdStateChanged("ChannelInterstitial", channel::ChannelAdPlacements::HIDDEN);
    runFor(0.5);
    EXPECT_EQ(view->getState(), ChannelView::Playing);
}

TEST_F(ChannelViewTest, AMidRollAt45SecondsResumesThereWithoutASecondStart) {
    movie(120);
    watchedBefore();
    ASSERT_NO_FATAL_FAILURE(showFront());
    ads.take();
    // noAds spares this video the pre-roll, but its ad cue point still brings a mid-roll. The
    // point is given in milliseconds: 45000 is 45 s.
    call(openCall({{"id", "m1"},
                   {"title", "Mid"},
                   {"contentUrl", "http://v.test/m"},
                   {"noAds", true},
                   {"cuePoints", {{{"name", "ad1"}, {"type", "ad"}, {"milliseconds", 45000}}}}}));
    ASSERT_EQ(view->getState(), ChannelView::Playing);
    runFor(1);
    EXPECT_EQ(ads.take(), (std::vector<std::string>{"refresh ChannelMidroll"}));
    const std::string url = player()->getPlayList().at(0).url;
    EXPECT_EQ(SimulatedMovie::getPrepareCount(url), 1);
    // 46 s after the start, less 0.1 s of loading, the movie stands just short of 46 s and has
    // passed the cue point.
    runFor(45);
    EXPECT_EQ(ads.take(), (std::vector<std::string>{"show ChannelMidroll"}));
    EXPECT_EQ(view->getPlayer()->getPlayer()->getDelegate(), nullptr);  // closed for the ad
    // The ad lasts ten seconds; the video must go on from 45 s and not from where it would have
    // been by then.
    runFor(10);
    ads.listener->onAdStateChanged("ChannelMidroll", channel::ChannelAdPlacements::HIDDEN);
    runFor(1);
    ASSERT_NE(view->getPlayer()->getPlayer()->getDelegate(), nullptr);
    EXPECT_EQ(player()->getPlayList().at(0).url, url);
    EXPECT_NEAR(player()->getPlayList().at(0).startPosition, 45.0f, 0.01f);
    // The second preparation shows that the video was opened anew at the start position, not just
    // resumed.
    EXPECT_EQ(SimulatedMovie::getPrepareCount(url), 2);
    EXPECT_GE(view->getPlayer()->getPlayer()->getDelegate()->getMovie()->getCurrentPlaybackTime(), 45.0);
    // 75 s of the movie were left at the cue point, so this reaches its end.
    runFor(80);
    const std::vector<std::string> lines = reports.take();
    // Starting again after the ad must not report the video as started a second time.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("started", 0) == 0; }),
              1);
    EXPECT_EQ(lines.back(), "ended m1 Mid skip 0 120.0 120.0 first 0");
    EXPECT_EQ(view->getState(), ChannelView::Shown);  // the play list ended
}

TEST_F(ChannelViewTest, QuartilesAt30_60And90SecondsOfA120SecondVideo) {
    // The model is fresh and still has ad-free videos, so no pre-roll puts off the start.
    movie(120);
    ASSERT_NO_FATAL_FAILURE(showFront());
    std::vector<std::pair<std::string, double>> at;
    // Read from the manual clock before the video opens, so the times below include its 0.1 s
    // load.
    const uint64_t start = loop.nowMicros();
    reports.onQuartile = [&](const std::string& q) { at.emplace_back(q, (loop.nowMicros() - start) / 1e6); };
    // The length is in milliseconds: 120000 puts the quartiles at 30, 60 and 90 s.
    call(openCall({{"id", "q1"}, {"contentUrl", "http://v.test/q"}, {"length", 120000}}));
    runFor(100);
    ASSERT_EQ(at.size(), 3u);
    const double expected[] = {30, 60, 90};
    const char* names[] = {"Q25", "Q50", "Q75"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(at[i].first, names[i]);
        // After the 0.1 s load, within a poll of the point.
        EXPECT_GE(at[i].second, expected[i]);
        // Half a second covers the load and the distance between two looks at the playback
        // position.
        EXPECT_LE(at[i].second, expected[i] + 0.5);
    }
    // The controller plays the record again (after a share): it is not
    // tracked twice.
    view->openVideo(view->getCurrentVideo());
    // Still three points and not six, although the record came back with its quartiles already
    // added.
    EXPECT_EQ(player()->getCuePoints().size(), 3u);
    // A video of unknown length has none.
    call(openCall({{"id", "q2"}, {"contentUrl", "http://v.test/q2"}}));
    EXPECT_TRUE(player()->getCuePoints().empty());
}

TEST_F(ChannelViewTest, ShareButtonAndAgeRatingFollowTheRecordAndTheConfiguration) {
    struct Case {
        std::string sharing, rating;
        bool shareable;
        std::string ageRating;
        std::vector<std::string> buttons, layers;
    };
    // The share button needs both the configuration and a shareable record. An unknown rating such
    // as "PG" still gets a layer, with the plain "/age_rate" name; with the rating switched off
    // there is no layer.
    for (const Case& c : std::vector<Case>{
             {"1", "1", true, "FI_16", {"share img/share_vid_player.png 1"}, {"img/age_rate_16.png 3"}},
             {"1", "1", false, "PG", {}, {"img/age_rate 3"}},
             {"0", "0", true, "FI_S", {}, {}},
         }) {
        configure({{"social.showFacebook", c.sharing},
                   {"social.showTwitter", c.sharing},
                   {"social.showWeibo", c.sharing},
                   {"social.showOther", c.sharing},
                   {"channel.videoAgeRating", c.rating}});
        // A new view is made for each row, so buttons and layers of the previous player cannot
        // leak into the lists.
        view = nullptr;
        ASSERT_NO_FATAL_FAILURE(showFront());
        call(openCall({{"id", "a1"},
                       {"contentUrl", "http://v.test/a"},
                       {"shareable", c.shareable},
                       {"ageRating", c.ageRating}}));
        std::vector<std::string> buttons, layers;
        for (const auto& b : player()->getExtraButtons())
            buttons.push_back(b.id + " " + b.image + " " + std::to_string(b.position));
        for (const auto& l : player()->getExtraLayers())
            layers.push_back(l.image + " " + std::to_string(l.position));
        EXPECT_EQ(buttons, c.buttons) << c.ageRating;
        EXPECT_EQ(layers, c.layers) << c.ageRating;
        if (!c.layers.empty()) {
            // The layer's duration in seconds; the 3 in the table's text is its position.
            EXPECT_EQ(player()->getExtraLayers()[0].seconds, 3.0f);
        }
    }
    // Ratings are matched exactly, including case: "fi_7" falls back to the plain name just as an
    // empty rating does.
    for (const auto& [rating, image] :
         std::vector<std::pair<std::string, std::string>>{{"FI_S", "/age_rate_s.png"},
                                                          {"FI_7", "/age_rate_7.png"},
                                                          {"FI_12", "/age_rate_12.png"},
                                                          {"FI_18", "/age_rate_18.png"},
                                                          {"", "/age_rate"},
                                                          {"fi_7", "/age_rate"}})
        EXPECT_EQ(ChannelView::getAgeRatingImage(rating), image) << rating;
}

TEST_F(ChannelViewTest, SharingPausesAPlayingVideoAndResumesOnlyWhatItPaused) {
    movie(600);
    ASSERT_NO_FATAL_FAILURE(showFront());
    call(openCall({{"id", "s1"}, {"title", "Sh"}, {"contentUrl", "http://v.test/s"}, {"shareable", true}}));
    runFor(1);
    reports.take();
    // Used throughout the test, which is possible because the video is paused and resumed but
    // never closed.
    pf::TSVideoPlayerDelegate* delegate = view->getPlayer()->getPlayer()->getDelegate();
    ASSERT_NE(delegate, nullptr);
    delegate->onButtonPressed("share");
    EXPECT_EQ(reports.take(), (std::vector<std::string>{"share s1 Sh"}));
    EXPECT_TRUE(view->getPlayer()->isPaused());
    view->resumeAfterShare();
    EXPECT_FALSE(view->getPlayer()->isPaused());

    view->getPlayer()->pause();  // paused by the user before sharing
    // The video is already paused, so sharing does not pause it, and the resume that follows must
    // leave it as the user had it.
    delegate->onButtonPressed("share");
    view->resumeAfterShare();
    EXPECT_TRUE(view->getPlayer()->isPaused());
    view->getPlayer()->resume();
    // Nothing was paused by sharing at this point. The next press must start from a clean flag,
    // pause the video again and let it resume.
    view->resumeAfterShare();  // the flag was cleared: a later share resumes
    delegate->onButtonPressed("share");
    view->resumeAfterShare();
    EXPECT_FALSE(view->getPlayer()->isPaused());
}

TEST_F(ChannelViewTest, AVideosEndReachesThePageAndOnlyRealPlaysCountAsWatched) {
    movie(600);
    ASSERT_NO_FATAL_FAILURE(showFront());
    struct Case {
        int reason;
        std::string page;
        bool skip, watched;
    };
    // Reasons 0 and 2 count as watched and differ in the number the page gets, 1 or 0. Reasons 4
    // and 6 reach the page as errors, are reported as skipped and leave the video unwatched.
    for (const Case& c : std::vector<Case>{{0, "onVideoWatched [\"e0\",1]", false, true},
                                           {2, "onVideoWatched [\"e2\",0]", false, true},
                                           {4, "onVideoPlayerError [4]", true, false},
                                           {6, "onVideoPlayerError [6]", true, false}}) {
        const std::string id = "e" + std::to_string(c.reason);
        call(openCall({{"id", id}, {"title", "T"}, {"contentUrl", "http://v.test/" + id}}));
        runFor(0.5);
        heard();
        reports.take();
        // The report is given directly, so position and length are the numbers of this call and
        // not those of the simulated movie.
        view->onVideoEnded(c.reason, 12.0f, 600.0f);
        EXPECT_EQ(heard(), (std::vector<std::string>{c.page})) << c.reason;
        const std::vector<std::string> lines = reports.take();
        ASSERT_EQ(lines.size(), 1u);
        // Compares the beginning of the line and so leaves the flag for the first video of the day
        // open.
        EXPECT_EQ(lines[0].rfind("ended " + id + " T skip " + (c.skip ? "1" : "0") + " 12.0 600.0", 0), 0u)
            << lines[0];
        EXPECT_EQ(model().isVideoWatched(id), c.watched) << c.reason;
        EXPECT_EQ(view->getState(), ChannelView::Playing);  // the end leaves the state alone
    }
    // The end of the play list, not the end of the video, takes the view back to Shown.
    view->onPlayListEnded();
    EXPECT_EQ(view->getState(), ChannelView::Shown);
}

TEST_F(ChannelViewTest, TheAddressFormPlaysAFreshRecordAndHonoursNoAds) {
    movie(600);
    watchedBefore();
    ASSERT_NO_FATAL_FAILURE(showFront());
    ads.take();
    const std::string p = FRONT_PREFIX;
    // A record with length, rating and share flag comes first, so that anything left over from it
    // would show in the next video.
    call(openCall({{"id", "full"},
                   {"contentUrl", "http://v.test/f"},
                   {"length", 120000},
                   {"noAds", true},
                   {"ageRating", "FI_18"},
                   {"shareable", true}}));
    // The address form works in Shown alone, so the player has to be closed first.
    view->onCloseButtonPressed();
    EXPECT_EQ(view->getState(), ChannelView::Shown);
    // The presence of noAds is what counts: even with the value 0 no ad is asked for, although no
    // ad-free video is left.
    call(p + "openVideo(\"http://v.test/plain.mp4?id=x&name=Ex&noAds=0\")");
    EXPECT_EQ(view->getState(), ChannelView::Playing);
    EXPECT_TRUE(ads.take().empty());
    const channel::VideoInfo& video = view->getCurrentVideo();
    EXPECT_EQ(video.id, "x");
    EXPECT_EQ(video.title, "Ex");
    EXPECT_EQ(video.playbackQuery, "id=x&name=Ex&noAds=0");
    // The address already has a query, so the device query is joined with "&".
    EXPECT_EQ(video.contentUrl,
              "http://v.test/plain.mp4?id=x&name=Ex&noAds=0&" + env.configuration->getDeviceQuery());
    EXPECT_EQ(video.length, 0);  // nothing of the previous video
    EXPECT_TRUE(video.ageRating.empty());
    EXPECT_TRUE(player()->getCuePoints().empty());

    // Without noAds and with no ad-free video left, a pre-roll comes first;
    // outside Shown the address form is ignored.
    view->onCloseButtonPressed();
    call(p + "openVideo(\"http://v.test/plain.mp4?id=y\")");
    EXPECT_EQ(view->getState(), ChannelView::PreRoll);
    // The view now waits for the ad, so this call is dropped and "y" stays the current video.
    call(p + "openVideo(\"http://v.test/plain.mp4?id=z\")");
    EXPECT_EQ(view->getCurrentVideo().id, "y");
}

TEST_F(ChannelViewTest, SetCurrentChannelRetargetsTheAdsOnlyForANewName) {
    watchedBefore();
    ASSERT_NO_FATAL_FAILURE(showFront());
    ads.take();
    const std::string p = FRONT_PREFIX;
    struct Case {
        std::string path;
        std::vector<std::string> calls;
    };
    // The rows build on each other. The name is the part after "/channels/" or the plain text; the
    // first two rows yield none. "featured" is already set when the front shows, and the last row
    // repeats the "cats" of the row before, so neither touches the ads.
    for (const Case& c : std::vector<Case>{
             {"/channels/", {}},
             {"/a/channels", {}},
             {"featured", {}},
             {"/channels/cats",
              {"parameters ChannelInterstitial channel=cats", "parameters ChannelMidroll channel=cats",
               "refresh ChannelInterstitial"}},
             {"cats", {}},
         }) {
        call(p + "v2.setCurrentChannel(\"" + c.path + "\")");
        EXPECT_EQ(ads.take(), c.calls) << c.path;
    }
}

TEST_F(ChannelViewTest, TheGamingGroupHasItsOwnPlacements) {
    configure({{"channel.gvc.enabled", "1"}, {"channel.gvc.groupId", "GG"}});
    watchedBefore();
    // The group equals the configured groupId, which is what selects the gaming placements.
    ASSERT_NO_FATAL_FAILURE(showFront("", "GG"));
    EXPECT_EQ(view->getPrerollPlacement(), "ChannelGamingPreroll");
    EXPECT_EQ(view->getMidrollPlacement(), "ChannelGamingMidroll");
    EXPECT_EQ(ads.take().at(0), "add ChannelGamingPreroll");
    // The placements are chosen anew at each load, so another group on the same view brings back
    // the usual ones.
    view->loadChannelView("", "", "ZuruzOv", false);
    EXPECT_EQ(view->getPrerollPlacement(), "ChannelInterstitial");
    EXPECT_EQ(view->getMidrollPlacement(), "ChannelMidroll");
}

TEST_F(ChannelViewTest, HostileIdsAndTitlesReachThePageAsTheyWere) {
    // Each text could end a string, a line, a script block or a call if it were pasted into
    // JavaScript unescaped. U+2028 is legal in JSON text but a line terminator in older
    // JavaScript.
    const std::vector<std::string> hostile{
        "a\"b",          "back\\slash", "line\nbreak", "sep\u2028arator", "</script><script>x()</script>",
        "');close();('", "\x01\x1f",    "ä€😀"};
    movie(600);
    for (const std::string& text : hostile) {
        view = nullptr;
        makeView(text);
        ASSERT_NO_FATAL_FAILURE(showFront(text, text));
        const std::vector<std::string> lines = heard();
        ASSERT_EQ(lines.size(), 3u);
        // Compared after parsing, because the same text may be escaped in more than one way.
        EXPECT_EQ(arguments(lines[0])[0]["clientId"], text);
        const nlohmann::json channel = {{"channelId", text}, {"groupId", text}};
        EXPECT_EQ(arguments(lines[1]), nlohmann::json::array({channel}));
        call(openCall({{"id", text}, {"title", text}, {"contentUrl", "http://v.test/h"}}));
        runFor(0.5);
        // Clears what the page heard at the start of the video, so the one line below is the
        // report of its end.
        heard();
        view->onVideoEnded(0, 1.0f, 2.0f);
        const std::vector<std::string> watched = heard();
        ASSERT_EQ(watched.size(), 1u);
        EXPECT_EQ(watched[0].substr(0, watched[0].find(' ')), "onVideoWatched");
        EXPECT_EQ(arguments(watched[0]), nlohmann::json::array({text, 1}));
    }
}

TEST_F(ChannelViewTest, WithoutAPageEnteringShownClosesAndWithoutSoundsNothingFails) {
    struct NoPage : ChannelView {
        using ChannelView::ChannelView;
        // A virtual call from the base constructor would not reach this override, so the test
        // relies on the page being created after construction.
        lang::Ptr<channel::ChannelWebView> createWebView(int, int, int, int) override { return nullptr; }
    };
    lang::Ptr<ChannelView> bare(new NoPage(&reports, nullptr, env.configuration.get(), &model(),
                                           requests.get(), identity.get(), true, "app1", "", "g"));
    bare->loadChannelView("", "", "g", false);
    bare->onCloseButtonPressed();  // a player's report moves it to Shown
    EXPECT_EQ(bare->getState(), ChannelView::Closed);
    // The missing page leads to a close without any report of a load.
    EXPECT_EQ(reports.take(), (std::vector<std::string>{"closed"}));
    // Neither a web view nor a sound engine is there; the call has to pass without touching
    // either.
    bare->onWebViewCallFromJavaScript(std::string(FRONT_PREFIX) + "playSound(\"channel_swipe\")", nullptr);
    // The load above asked for an address. Waiting for it and running frames lets the answer
    // arrive at a view that is already closed.
    ASSERT_TRUE(requests->waitUntilIdle(60s));
    runFor(1);

    // From here loading throws when the view is made and playing throws when it shows, yet the
    // front must still be reported as loaded.
    sounds.failing = true;  // the sound files are missing
    makeView();
    ASSERT_NO_FATAL_FAILURE(showFront());
    EXPECT_EQ(reports.take(), (std::vector<std::string>{"loaded 1"}));
}

TEST_F(ChannelViewTest, TheControllersVideoReplacesThePlayingOne) {
    movie(600);
    ASSERT_NO_FATAL_FAILURE(showFront());
    call(openCall({{"id", "p1"}, {"contentUrl", "http://v.test/p1"}}));
    runFor(1);
    channel::VideoInfo next;
    next.id = "p2";
    next.contentUrl = "http://v.test/p2";
    next.title = "Two";
    // Unlike the page's address form, the controller's call is taken while another video plays and
    // replaces it.
    view->openVideo(next);
    runFor(1);
    EXPECT_EQ(view->getState(), ChannelView::Playing);
    EXPECT_EQ(player()->getPlayList().at(0).url.rfind("http://v.test/p2?", 0), 0u);
    // The record came without a playback query, so it is made from the id.
    EXPECT_EQ(view->getCurrentVideo().playbackQuery, "id=p2");
    const std::vector<std::string> lines = reports.take();
    EXPECT_EQ(lines.back(), "started p2 Two id=p2");
    // A record without an address plays nothing.
    view->openVideo(channel::VideoInfo());
    EXPECT_EQ(view->getCurrentVideo().id, "p2");
}

}  // namespace

namespace {

// A pre-roll ad plays alone: the video played before it is closed when the
// ad shows, not left running under it.
TEST_F(ChannelViewTest, APreRollStopsTheVideoPlayedBeforeIt) {
    movie(600);
    watchedBefore();
    // Two are left after this. The first video uses one and the extra count below uses the other,
    // so the second video is due an ad.
    model().countAdFreeVideo();  // 2 left
    ASSERT_NO_FATAL_FAILURE(showFront());
    const nlohmann::json first = {{"id", "v1"}, {"title", "One"}, {"contentUrl", "http://v.test/1"}};
    call(openCall(first));
    ASSERT_EQ(view->getState(), ChannelView::Playing);
    runFor(0.5);
    // Makes sure that there is a running movie to stop; otherwise the last check would prove
    // nothing.
    ASSERT_NE(player()->getDelegate(), nullptr);
    ASSERT_NE(player()->getDelegate()->getMovie(), nullptr) << "the first video plays";
    model().countAdFreeVideo();  // none left: the next video has its ad first
    const nlohmann::json second = {{"id", "v2"}, {"title", "Two"}, {"contentUrl", "http://v.test/2"}};
    call(openCall(second));
    ASSERT_EQ(view->getState(), ChannelView::PreRoll);
    // Closing the player drops its delegate, so null here means that the movie no longer runs
    // under the ad.
    EXPECT_EQ(player()->getDelegate(), nullptr) << "the first video was closed for the ad";
}

// The page's close closes its own view: another view alive stays open.
TEST_F(ChannelViewTest, ThePagesCloseClosesOnlyItsOwnView) {
    ASSERT_NO_FATAL_FAILURE(showFront());
    // Keeps the first view alive after the fixture lets go of it, so showFront makes a second one
    // beside it.
    lang::Ptr<ChannelView> first = view;
    view = nullptr;
    ASSERT_NO_FATAL_FAILURE(showFront());
    lang::Ptr<ChannelView> second = view;
    // call() works on the fixture's view, so the first is put back to receive the page's call;
    // second holds the other alive.
    view = first;
    call(std::string(FRONT_PREFIX) + "close");
    runFor(0.5);
    EXPECT_EQ(first->getState(), ChannelView::Closed);
    EXPECT_EQ(second->getState(), ChannelView::Shown);
    // The same deferred close started directly, which shows that the second view could still be
    // closed and was merely not asked to.
    second->closeLater();
    runFor(0.5);
    EXPECT_EQ(second->getState(), ChannelView::Closed);
}

}  // namespace
