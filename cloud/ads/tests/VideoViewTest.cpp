// The video ad view end to end: descriptions of plain and VAST ads, videos
// and wrapper documents served over real HTTP by the local cloud's content
// service into a content cache below a temporary folder, the ad player over
// the simulated movie on the main loop's manual clock, and a listener that
// records every report.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cloud/ads/HVTVideoPlayerController.h"
#include "cloud/ads/VideoEndCard.h"
#include "cloud/ads/VideoView.h"
#include "cloud/ads/ViewFactory.h"
#include "cloud/ads/ViewListener.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/io/AppFolders.h"
#include "engine/lang/event/Events.h"
#include "engine/lang/event/Queue.h"
#include "engine/pf/video/SimulatedMovie.h"
#include "testing/TempDir.h"
#include "testing/cloud/ContentService.h"
#include "testing/cloud/LocalCloud.h"

namespace {

using localcloud::ContentService;
using localcloud::ScriptedAnswer;
using pf::SimulatedMovie;
using qcs::ads::HVTVideoPlayerController;
using qcs::ads::VideoEndCard;
using qcs::ads::VideoView;
using qcs::ads::View;
using Description = qcs::ads::View::Description;
using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

struct Recorder : qcs::ads::ViewListener {
    void onStateChanged(View*, int32_t state) override {
        states.push_back(state);
        all.push_back("state " + std::to_string(state));
    }
    void onSizeChanged(View*, int32_t, int32_t) override {}
    void trackLink(View*, const std::string& id) override { all.push_back("link " + id); }
    void trackLinkProgress(View*, int32_t value, const std::string&) override {
        all.push_back("link progress " + std::to_string(value));
    }
    void trackImpression(View*, const std::string& id) override { all.push_back("impression " + id); }
    void trackVideoProgress(View*, int32_t percent, const std::string&) override {
        all.push_back("video progress " + std::to_string(percent));
    }
    void track3rdParty(View*, const std::string& url) override { third.push_back(url); }
    void openLink(View* view, const std::string& url, bool embeddable) override {
        all.push_back("open " + url + (embeddable ? " embeddable" : ""));
        if (hideOnLink) hidden = view->hide();
    }
    std::vector<int32_t> states;
    Strings all;
    Strings third;
    bool hideOnLink = false;
    bool hidden = false;
};

struct CardLog {
    std::string loaded;
    VideoEndCard::Listener* listener = nullptr;
};

struct ScriptedEndCard : VideoEndCard {
    ScriptedEndCard(Listener* l, CardLog* log) : log(log) { log->listener = l; }
    void load(const std::string& content, const std::string& standard) override {
        log->loaded = content + "|" + standard;
    }
    void present() override {}
    void detach() override { log->listener = nullptr; }
    CardLog* log;
};

std::string inlineVast(const std::string& media, const std::string& type = "video/mp4",
                       const std::string& delivery = "delivery=\"progressive\"", const std::string& tag = "i") {
    return "<VAST><Ad><InLine><Impression>https://t.test/imp-" + tag + "</Impression><Error>https://t.test/err-" +
           tag + "</Error><Creatives><Creative><Linear><TrackingEvents><Tracking event=\"complete\">"
           "https://t.test/complete-" + tag + "</Tracking></TrackingEvents><VideoClicks><ClickThrough>"
           "https://shop.test/" + tag + "</ClickThrough><ClickTracking>https://t.test/click-" + tag +
           "</ClickTracking></VideoClicks><MediaFiles><MediaFile type=\"" + type + "\" " + delivery + ">" + media +
           "</MediaFile></MediaFiles></Linear></Creative></Creatives></InLine></Ad></VAST>";
}

std::string wrapperVast(const std::string& next, const std::string& tag) {
    return "<VAST><Ad><Wrapper><Impression>https://t.test/imp-" + tag + "</Impression><VASTAdTagURI>" + next +
           "</VASTAdTagURI></Wrapper></Ad></VAST>";
}

class VideoViewTest : public ::testing::Test {
protected:
    VideoViewTest() : m_savedRoot(io::getCacheRoot()) {
        io::setCacheRoot(root.path() + "/");
        auto service = std::make_unique<ContentService>();
        content = service.get();
        cloud.addService(std::move(service));
        cloud.start();
        content->put("ad.mp4", "not really a video", "video/mp4");
        SimulatedMovie::reset();
        SimulatedMovie::Script s;
        s.loadSeconds = 0.1;
        s.duration = 4.0;
        SimulatedMovie::setDefaultScript(s);
        loop.useManualClock(10000);
    }
    ~VideoViewTest() override {
        view = nullptr;
        cache = nullptr;
        qcs::ContentCache::waitForReleasedCaches();
        VideoEndCard::setFactory(nullptr);
        SimulatedMovie::reset();
        io::setCacheRoot(m_savedRoot);
    }
    std::string url(const std::string& name) const { return cloud.address() + ContentService::path(name); }
    Description video(const std::string& content, const std::string& type = "video") const {
        return {{"type", "ad"}, {"adType", "interstitial"}, {"contentType", type}, {"content", content}};
    }
    // Turns the loop and the deferred calls until done (real time for the
    // network, at most 20 s of it).
    bool pump(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            loop.turn(false);
            lang::event::process(0.01f);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    bool stateIs(int32_t state) { return !listener.states.empty() && listener.states.back() == state; }
    bool pumpToState(int32_t state) {
        return pump([&] { return stateIs(state); });
    }
    size_t contentFetches() const { return cloud.journal("/content/").size(); }
    HVTVideoPlayerController& player() const { return view->player()->controller(); }

    testing_support::TempDir root;
    localcloud::LocalCloud cloud;
    ContentService* content = nullptr;
    framework::MainLoop loop;
    Recorder listener;
    lang::Ptr<qcs::ContentCache> cache{new qcs::ContentCache("quilmAdsCache", 5u << 20)};
    lang::Ptr<VideoView> view{new VideoView(&listener, cache)};

private:
    std::string m_savedRoot;
};

TEST_F(VideoViewTest, PlainVideoIsDownloadedShownTrackedAndShownAgain) {
    Description d = video(url("ad.mp4"));
    d["link"] = "https://shop.test/p";
    d["trackingLinks"] = R"({"start": ["https://t.test/s1", "https://t.test/s2"], "complete": ["https://t.test/c"]})";
    view->load(d);
    EXPECT_TRUE(view->isInUse());
    ASSERT_TRUE(pumpToState(qcs::ads::READY));
    EXPECT_FALSE(view->isInUse());
    EXPECT_EQ(contentFetches(), 1u);
    ASSERT_TRUE(view->show());
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(view->show()) << "already visible";
    // The player plays the cached file, not the address.
    EXPECT_EQ(static_cast<SimulatedMovie*>(player().movie())->getURL().rfind("file://", 0), 0u);
    ASSERT_TRUE(pumpToState(qcs::ads::HIDDEN));
    EXPECT_EQ(listener.third, (Strings{"https://t.test/s1", "https://t.test/s2", "https://t.test/c"}));
    EXPECT_EQ(listener.all, (Strings{"state 3", "state 1", "video progress 100", "state 0"}));
    // No display limit: the same file plays again, without a new download.
    EXPECT_TRUE(view->show());
    EXPECT_EQ(contentFetches(), 1u);
}

TEST_F(VideoViewTest, StreamedVideoIsReadyAtOnce) {
    for (const char* value : {"false", "no", ""}) {
        listener.states.clear();
        Description d = video("https://stream.test/live.mp4");
        d["cacheable"] = value;
        view->load(d);
        ASSERT_EQ(listener.states, (std::vector<int32_t>{qcs::ads::READY})) << value;
        ASSERT_TRUE(view->show());
        EXPECT_EQ(static_cast<SimulatedMovie*>(player().movie())->getURL(), "https://stream.test/live.mp4");
        ASSERT_TRUE(pumpToState(qcs::ads::HIDDEN));
    }
    EXPECT_EQ(contentFetches(), 0u);
}

TEST_F(VideoViewTest, DisplayLimitResetsTheViewAfterTheLastShow) {
    Description d = video(url("ad.mp4"));
    d["adDisplayTimes"] = "1";
    view->load(d);
    ASSERT_TRUE(pumpToState(qcs::ads::READY));
    ASSERT_TRUE(view->show());
    ASSERT_TRUE(pumpToState(qcs::ads::HIDDEN));
    EXPECT_FALSE(view->show());
    view->load(d);
    ASSERT_TRUE(pumpToState(qcs::ads::READY));
    EXPECT_TRUE(view->show());
}

TEST_F(VideoViewTest, HideIsRefusedExceptWhileALinkIsOpened) {
    Description d = video(url("ad.mp4"));
    d["link"] = "https://shop.test/p";
    d["linkEmbeddable"] = "true";
    d["trackingLinks"] = R"({"ClickTracking": ["https://t.test/click"]})";
    view->load(d);
    ASSERT_TRUE(pumpToState(qcs::ads::READY));
    ASSERT_TRUE(view->show());
    EXPECT_FALSE(view->hide());
    EXPECT_TRUE(view->isVisible());
    loop.turn(false);
    listener.hideOnLink = true;
    pump([&] { return player().isPlaying(); });
    player().overlay()->linkTapped();
    EXPECT_TRUE(listener.hidden);
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(listener.third, (Strings{"https://t.test/click"}));
    EXPECT_EQ(listener.all, (Strings{"state 3", "state 1", "link progress 0", "open https://shop.test/p embeddable",
                                     "state 0"}));
    EXPECT_FALSE(view->hide()) << "no longer visible";
}

TEST_F(VideoViewTest, OverlayPropertiesFollowTheClickThroughAndReward) {
    struct Row {
        const char* name;
        Description extra;
        bool linkShown, labelShown, close;
    };
    const std::vector<Row> rows = {
        {"no link", {{"uiProperties", R"({"showAdsLabel": 1, "linkDisabled": false})"}}, false, true, false},
        {"link", {{"link", "https://shop.test/"}, {"uiProperties", R"({"showAdsLabel": 1})"}}, true, true, false},
        {"rewarded", {{"link", "https://shop.test/"}, {"rewardable", "true"}}, true, false, true},
        {"bad properties", {{"uiProperties", "not json"}}, true, false, false},
    };
    for (const Row& row : rows) {
        Description d = video("https://stream.test/v.mp4");
        d["cacheable"] = "false";
        d.insert(row.extra.begin(), row.extra.end());
        view->load(d);
        ASSERT_NE(player().overlay(), nullptr) << row.name;
        EXPECT_EQ(!player().overlay()->linkButton().isHidden(), row.linkShown) << row.name;
        EXPECT_EQ(!player().overlay()->adsLabel().isHidden(), row.labelShown) << row.name;
        EXPECT_EQ(player().overlay()->isRewarded(), row.close) << row.name;
    }
}

TEST_F(VideoViewTest, EndCardAndVideoMustBothBeReadyInEitherOrder) {
    CardLog card;
    VideoEndCard::setFactory(
        [&card](VideoEndCard::Listener* l) { return std::make_unique<ScriptedEndCard>(l, &card); });
    Description d = video(url("ad.mp4"));
    d["landingPage"] = "https://card.test/";
    // Video first, then the card.
    int downloads = 0;
    auto watch = lang::event::listen(cache->LOADED, [&downloads](const std::string&, bool) { ++downloads; });
    view->load(d);
    EXPECT_EQ(card.loaded, "https://card.test/|");
    ASSERT_TRUE(pump([&] { return downloads == 1; }));
    EXPECT_TRUE(listener.states.empty());
    EXPECT_TRUE(view->isInUse());
    ASSERT_NE(card.listener, nullptr);
    card.listener->onEndCardLoaded(true);
    EXPECT_EQ(listener.states, (std::vector<int32_t>{qcs::ads::READY}));

    // The card first, then the video (reset first, as the manager does
    // before it loads a new description).
    listener.states.clear();
    view->reset();
    content->put("b.mp4", "another", "video/mp4");
    Description d2 = video(url("b.mp4"));
    d2["landingPage"] = "<p>card</p>";
    d2["richMediaStandard"] = "mraid";
    view->load(d2);
    EXPECT_EQ(card.loaded, "<p>card</p>|mraid");
    card.listener->onEndCardLoaded(true);
    EXPECT_TRUE(listener.states.empty());
    ASSERT_TRUE(pumpToState(qcs::ads::READY));
    EXPECT_EQ(listener.states.size(), 1u);
}

TEST_F(VideoViewTest, WithoutAWebViewAnAdWithAnEndCardFails) {
    Description d = video(url("ad.mp4"));
    d["landingPage"] = "https://card.test/";
    view->load(d);
    ASSERT_TRUE(pumpToState(qcs::ads::FAILED));
    EXPECT_FALSE(view->isInUse());
}

TEST_F(VideoViewTest, FailedDownloadFailsAndCallsTheErrorAddresses) {
    Description d = video(url("missing.mp4"));
    d["trackingLinks"] = R"({"Error": ["https://t.test/e"]})";
    view->load(d);
    ASSERT_TRUE(pumpToState(qcs::ads::FAILED));
    EXPECT_EQ(listener.third, (Strings{"https://t.test/e"}));
    EXPECT_FALSE(view->show());
}

// A failed download gives its user back: the cache holds nothing for it.
TEST_F(VideoViewTest, FailedDownloadLeavesNoUserInTheCache) {
    view->load(video(url("missing.mp4")));
    ASSERT_TRUE(pumpToState(qcs::ads::FAILED));
    EXPECT_EQ(cache->userCount(url("missing.mp4")), 0);
}

// A new ad is not ready until its own video is: the last one's readiness and
// its cache user go with the load.
TEST_F(VideoViewTest, ANewLoadIsNotReadyWithTheVideoBefore) {
    view->load(video(url("ad.mp4")));
    ASSERT_TRUE(pumpToState(qcs::ads::READY));
    EXPECT_EQ(cache->userCount(url("ad.mp4")), 1);
    view->load(video(url("missing.mp4")));
    EXPECT_EQ(cache->userCount(url("ad.mp4")), 0);
    EXPECT_FALSE(view->show()) << "the earlier ad's video is not this one's";
    ASSERT_TRUE(pumpToState(qcs::ads::FAILED));
}

TEST_F(VideoViewTest, BadTrackingLinksKeepWhatWasReadFirst) {
    Description d = video("https://stream.test/v.mp4");
    d["cacheable"] = "false";
    d["trackingLinks"] = R"({"a": ["https://t.test/a"], "b": [3], "c": ["https://t.test/c"]})";
    view->load(d);
    EXPECT_EQ(view->tracking().count("a"), 1u);
    EXPECT_EQ(view->tracking().count("c"), 0u);
    EXPECT_EQ(listener.states, (std::vector<int32_t>{qcs::ads::READY}));
}

TEST_F(VideoViewTest, CachedFileGoneStartsTheDownloadAgain) {
    view->load(video(url("ad.mp4")));
    ASSERT_TRUE(pumpToState(qcs::ads::READY));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path()))
        if (entry.is_regular_file()) std::filesystem::remove(entry.path());
    listener.states.clear();
    EXPECT_FALSE(view->show());
    EXPECT_TRUE(view->isInUse());
    ASSERT_TRUE(pumpToState(qcs::ads::READY));
    EXPECT_TRUE(view->show());
}

TEST_F(VideoViewTest, VastDeliveryDecidesDownloadOrStream) {
    content->put("v.mp4", "video bytes", "video/mp4");
    struct Row {
        const char* name;
        std::string delivery;
        bool downloaded;
    };
    // Without a delivery the setting before stays (here: streaming).
    const std::vector<Row> rows = {{"streaming", "delivery=\"streaming\"", false},
                                   {"progressive", "delivery=\"progressive\"", true},
                                   {"streaming again", "delivery=\"streaming\"", false},
                                   {"none", "", false}};
    for (const Row& row : rows) {
        cloud.clearJournal();
        listener.states.clear();
        view->load(video(inlineVast(url("v.mp4"), "video/mp4", row.delivery), "vast"));
        ASSERT_TRUE(pumpToState(qcs::ads::READY)) << row.name;
        EXPECT_EQ(view->isCacheable(), row.downloaded) << row.name;
        EXPECT_EQ(contentFetches(), row.downloaded ? 1u : 0u) << row.name;
    }
}

TEST_F(VideoViewTest, VastWrapperChainMergesEveryTableIntoTheTracking) {
    content->put("v.mov", "video bytes", "video/quicktime");
    content->put("b.xml", wrapperVast(url("c.xml"), "b"), "application/xml");
    content->put("c.xml", inlineVast(url("v.mov"), "video/quicktime", "delivery=\"progressive\"", "c"),
                 "application/xml");
    view->load(video(wrapperVast(url("b.xml"), "a"), "vast"));
    EXPECT_FALSE(view->isInUse()) << "resolving is not preparing";
    ASSERT_TRUE(pumpToState(qcs::ads::READY));
    EXPECT_EQ(view->videoUrl(), url("v.mov"));
    ASSERT_TRUE(view->show());
    EXPECT_NE(static_cast<SimulatedMovie*>(player().movie())->getURL().find(".mov"), std::string::npos);
    ASSERT_TRUE(pumpToState(qcs::ads::HIDDEN));
    EXPECT_EQ(listener.third, (Strings{"https://t.test/imp-a", "https://t.test/imp-b", "https://t.test/imp-c",
                                       "https://t.test/complete-c"}));
}

TEST_F(VideoViewTest, VastFailuresReportTheErrorAddressesAndFail) {
    struct Row {
        const char* name;
        std::string document;
        Strings third;
    };
    content->put("loop.xml", wrapperVast(url("loop.xml"), "l"), "application/xml");
    const std::vector<Row> rows = {
        {"404", wrapperVast(url("missing.xml"), "a"), {}},
        {"loop", wrapperVast(url("loop.xml"), "a"), {}},
        {"no media", "<VAST><Ad><InLine><Error>https://t.test/e</Error></InLine></Ad></VAST>", {}},
        {"not xml", "{}", {}},
    };
    for (const Row& row : rows) {
        listener.states.clear();
        listener.third.clear();
        view->load(video(row.document, "vast"));
        ASSERT_TRUE(pumpToState(qcs::ads::FAILED)) << row.name;
        EXPECT_EQ(listener.third, row.third) << row.name;
        EXPECT_EQ(listener.states.size(), 1u) << row.name;
    }
}

TEST_F(VideoViewTest, NewLoadDropsTheResultOfTheLoadBefore) {
    content->put("v.mp4", "video bytes", "video/mp4");
    content->put("slow.xml", inlineVast(url("v.mp4"), "video/mp4", "delivery=\"streaming\"", "slow"),
                 "application/xml");
    cloud.script("GET", "/content/slow.xml", {ScriptedAnswer::slow(500ms)});
    view->load(video(wrapperVast(url("slow.xml"), "a"), "vast"));
    Description plain = video("https://stream.test/plain.mp4");
    plain["cacheable"] = "false";
    cloud.waitForRequests(1, 10s);
    view->load(plain);
    ASSERT_EQ(listener.states, (std::vector<int32_t>{qcs::ads::READY}));
    // Long enough for the slow chain to end and post.
    const auto until = std::chrono::steady_clock::now() + 1500ms;
    pump([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(listener.states, (std::vector<int32_t>{qcs::ads::READY}));
    EXPECT_EQ(view->videoUrl(), "https://stream.test/plain.mp4");
}

// The view goes while its chain waits on a fetch: the chain stops before
// its next fetch and its result reaches no one.
TEST_F(VideoViewTest, ViewDestroyedWhileResolvingTouchesNothing) {
    content->put("b.xml", wrapperVast(url("c.xml"), "b"), "application/xml");
    content->put("c.xml", inlineVast("https://v.test/x.mp4"), "application/xml");
    cloud.script("GET", "/content/b.xml", {ScriptedAnswer::slow(300ms)});
    view->load(video(wrapperVast(url("b.xml"), "a"), "vast"));
    ASSERT_TRUE(cloud.waitForRequests(1, 10s));
    view = nullptr;
    for (int i = 0; i < 20; ++i) lang::event::process(0.01f);
    EXPECT_EQ(cloud.journal("/content/c.xml").size(), 0u);
    EXPECT_TRUE(listener.states.empty());
}

TEST_F(VideoViewTest, FactoryMakesTheVideoViewForItsKinds) {
    qcs::ads::Ad ad;
    for (const char* kind : {"video", "vast"}) {
        ad.description = video("x", kind);
        lang::Ptr<View> made = qcs::ads::ViewFactory::createView("P", &listener, ad, nullptr, cache);
        ASSERT_NE(made.get(), nullptr) << kind;
        EXPECT_NE(dynamic_cast<VideoView*>(made.get()), nullptr) << kind;
        EXPECT_TRUE(made->reuseTest(ad.description));
        EXPECT_FALSE(made->reuseTest(video("x", "image")));
    }
}

}  // namespace
