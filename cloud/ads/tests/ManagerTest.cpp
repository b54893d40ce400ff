// The ads manager against the local cloud's ads service, over real HTTP, with
// views that record what the manager asks of them: registration, priorities,
// display and rotation times on the frame clock, retries, the config counter's
// passback, the session boundary, rewards, tracking and links.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cloud/ads/ConversionTracker.h"
#include "cloud/ads/Manager.h"
#include "cloud/ads/ToInt.h"
#include "cloud/ads/tests/AdsTestSupport.h"
#include "cloud/core/CloudServiceException.h"
#include "engine/lang/event/Events.h"
#include "engine/pf/RecordingUrlOpener.h"
#include "engine/pf/UrlOpener.h"
#include "testing/EventPump.h"
#include "testing/LogCapture.h"

namespace {

using ads_test::AdsFixture;
using ads_test::ManualClock;
using ads_test::NoRenderer;
using localcloud::ScriptedAnswer;
using nlohmann::json;
using qcs::ads::Ad;
using qcs::ads::AdRequester;
using qcs::ads::Description;
using qcs::ads::Manager;
using qcs::ads::View;
using qcs::ads::ViewListener;
using qcs::ads::textOf;
using testing_support::pumpFrames;
using testing_support::pumpUntil;
namespace vs = qcs::ads;

// Frames of one second of frame time each: the manager's timers run on frame time.
void seconds(int n) {
    // No real time passes here, and the fixture's ManualClock does not move either; tests that
    // depend on both advance each one.
    pumpFrames(n, 1.0f);
}

// A view that does what it is told and reports like a real one: READY when
// loaded, SHOWN with an impression on show, HIDDEN on hide.
class RecordingView : public View {
public:
    // The kind is captured by value and decides reuse: the manager may give this view a later ad
    // only if its adType is the same.
    RecordingView(ViewListener* listener, const std::string& kind) : View(listener) {
        reuseTest = [kind](const Description& d) { return textOf(d, "adType") == kind; };
    }
    // READY is reported from inside the call, so the manager must cope with a state change before
    // load returns.
    void load(const Description& description) override {
        loads.push_back(description);
        ready = true;
        if (autoReady) listener->onStateChanged(this, vs::READY);
    }
    // Refuses when nothing is loaded or when already visible. The flag is set before the listener
    // is called, so a listener that asks isVisible() gets the new answer, and the impression comes
    // before SHOWN.
    bool show() override {
        if (!ready || visible) return false;
        visible = true;
        listener->trackImpression(this, "");
        listener->onStateChanged(this, vs::SHOWN);
        return true;
    }
    // Hiding a hidden view succeeds without a report, so HIDDEN arrives once per actual hide; the
    // counting of hides depends on that.
    bool hide() override {
        if (!visible) return true;
        visible = false;
        listener->onStateChanged(this, vs::HIDDEN);
        return true;
    }
    bool isVisible() override { return visible; }
    // After this, show refuses until the next load. The count lets tests see that a reused view
    // was reset before it took the new ad.
    void reset() override {
        ++resets;
        ready = false;
    }
    bool isInUse() override { return inUse; }
    // Lets a test play a view that breaks after loading, which is separate from a failed fetch.
    void fail() { listener->onStateChanged(this, vs::FAILED); }

    std::vector<Description> loads;
    bool ready = false, visible = false, inUse = false, autoReady = true;
    int resets = 0;
};

// The fixture is itself the manager's listener and reward listener: callbacks append to the
// vectors below, and tests compare those in order. Nearly every test goes through add, which
// registers a placement, and settle, which pumps frames until enough of its fetches have ended.
class ManagerTest : public ::testing::Test, public AdsFixture, public Manager::Listener, public vs::RewardListener {
protected:
    ManagerTest() {
        qcs::ads::ConversionTracker::reset();
        opener = new pf::RecordingUrlOpener();
        pf::UrlOpener::set(opener);
        make();
    }
    // The manager has to go in the body: the vectors and maps its callbacks write to are declared
    // after it and would otherwise be destroyed before it.
    ~ManagerTest() override {
        manager.reset();
        qcs::ads::ConversionTracker::reset();
        pf::UrlOpener::set(nullptr);
    }

    // The old manager is released first; a plain assignment would build the new one while the old
    // one still lived.
    void make() {
        manager.reset();
        Manager::Options options;
        options.clock = clock.function();
        // Called when a description needs a new view. Each view is remembered by placement, so a
        // test can reach it and can count how many were made.
        options.viewMaker = [this](const std::string& placement, ViewListener* listener, Ad& ad,
                                   const lang::Ptr<vs::Config>&, const lang::Ptr<qcs::ContentCache>& cache) {
            EXPECT_TRUE(cache);
            lang::Ptr<RecordingView> view;
            // A description of type "none" leaves the pointer empty, which stands for an ad that
            // no view can display.
            if (textOf(ad.description, "type") != "none") {
                view = new RecordingView(listener, textOf(ad.description, "adType"));
                views[placement].push_back(view);
            }
            return lang::Ptr<View>(view);
        };
        // Answering true means the embedded browser took the address, so the manager does not open
        // it outside as well.
        options.embeddedOpener = [this](const std::string& url) {
            embedded.push_back(url);
            return true;
        };
        manager = std::make_unique<Manager>(identity, std::move(options));
        // Both listeners are in place before a placement is added, so no state or reward goes
        // unrecorded.
        manager->setListener(this);
        manager->setRewardListener(this);
    }

    // Registers a placement (with ad as its answer, unless null) and waits
    // for its first fetch to end.
    void add(const std::string& placement, const json& ad, const json& passback = json(),
             vs::Renderer* renderer = nullptr) {
        // With neither an ad nor a passback the service is told nothing about the placement, and
        // its fetch ends as FAILED.
        if (!ad.is_null() || !passback.is_null()) ads().setPlacement(placement, ad, passback);
        manager->addPlacement(placement, renderer);
        // The requester to listen to exists only once the placement is registered, so this comes
        // after addPlacement.
        watch(placement);
        settle(placement, 1);
    }
    // Counts the placement's finished fetches.
    void watch(const std::string& placement) {
        // Watch a placement once only: a second listener would count each fetch twice and let
        // settle return too early.
        links.push_back(lang::event::listen(
            manager->getAd(placement)->requester->stateChanged,
            [this](const std::string& p, AdRequester::State s, const Description&) {
                // LOADED and FAILED both end a fetch, so a failed one counts too.
                if (s != AdRequester::LOADING) ++settled[p];
            }));
    }
    // The number is a total since watch, not an increment: after add has waited for the first
    // fetch, settle(p, 2) waits for one more.
    void settle(const std::string& placement, int fetches) {
        ASSERT_TRUE(pumpUntil([&] { return settled[placement] >= fetches; })) << placement;
    }
    // The newest view made for the placement; at() throws if there is none. A reused view adds no
    // entry, so this stays the same object across such a fetch.
    RecordingView& view(const std::string& placement) { return *views.at(placement).back(); }
    // The journal mixes all placements, so requests are told apart by their ctx field.
    size_t fetches(const std::string& placement) {
        size_t n = 0;
        for (const auto& r : cloud.journal("/ads/1.0/ad"))
            if (r.formParam("ctx") == placement) ++n;
        return n;
    }
    // Every tracking request queued before has been answered once this returns.
    // The worker runs in order: so are the fetches queued before.
    void drainTracking() {
        // The helper placement is made on first use, with a renderer because trackEvent needs one.
        // Its own fetch enters the journal, so a test that looks at the last ad request does so
        // before draining.
        if (!manager->getAd("~drain")) add("~drain", banner(), json(), &drawn);
        // Comparing with the earlier size keeps the END of a previous drain from ending this wait
        // at once.
        const size_t before = ads().tracked().size();
        manager->trackEvent("~drain", 0, "END");
        ASSERT_TRUE(pumpUntil([&] { return ads().tracked().size() > before && ads().tracked().back().id == "END"; }));
        // Lets results that are already answered reach the listeners before the caller checks
        // them.
        pumpFrames(2);
    }

    void onAdStateChanged(const std::string& placement, int32_t state) override {
        states.emplace_back(placement, state);
    }
    void onAdSizeChanged(const std::string& placement, int32_t width, int32_t height) override {
        // Both numbers are packed into one for easy comparison: 320 by 50 becomes 3200050. Heights
        // must stay below 10000.
        sizes.emplace_back(placement, width * 10000 + height);
    }
    bool onAdAction(const std::string& placement, const std::string& action) override {
        actions.emplace_back(placement, action);
        // True tells the manager that the game dealt with the action, which hides the ad and drops
        // the link's fallback address.
        return actionAnswer;
    }
    void onRewardResult(const std::string& placement, int32_t result, const std::string& voucher) override {
        rewards.emplace_back(placement, result, voucher);
    }
    std::vector<int32_t> statesOf(const std::string& placement) const {
        std::vector<int32_t> out;
        for (const auto& [p, s] : states)
            if (p == placement) out.push_back(s);
        return out;
    }

    // Zero leaves a field out of the ad instead of sending 0. banner(10, 20) is shown for 10
    // seconds and away for 20; banner(10) has no interval and does not rotate.
    static json banner(int display = 0, int interval = 0) {
        json ad = {{"type", "ad"}, {"adType", "banner"}, {"contentType", "image"}, {"adId", "A1"}, {"linkId", "L1"}};
        if (display) ad["adDisplaySeconds"] = display;
        if (interval) ad["adDisplayIntervalSeconds"] = interval;
        return ad;
    }
    // The extra fields win over the defaults: {"adId", "PB"} replaces "A2", while a new key such
    // as "priority" is added.
    static json interstitial(json extra = json::object()) {
        json ad = {{"type", "ad"}, {"adType", "interstitial"}, {"contentType", "image"}, {"adId", "A2"}};
        ad.update(extra);
        return ad;
    }

    ManualClock clock;
    NoRenderer drawn;
    lang::Ptr<pf::RecordingUrlOpener> opener;
    std::unique_ptr<Manager> manager;
    std::map<std::string, std::vector<lang::Ptr<RecordingView>>> views;
    std::vector<lang::Ptr<lang::event::Link>> links;
    std::map<std::string, int> settled;
    std::vector<std::pair<std::string, int32_t>> states, sizes;
    std::vector<std::pair<std::string, std::string>> actions;
    std::vector<std::tuple<std::string, int32_t, std::string>> rewards;
    std::vector<std::string> embedded;
    bool actionAnswer = false;
};

TEST_F(ManagerTest, ANullIdentityThrows) {
    try {
        // Braces, because with parentheses this would declare a function named m and construct
        // nothing.
        Manager m{lang::Ptr<qcs::Identity>()};
        FAIL() << "no throw";
    } catch (const qcs::CloudServiceException& e) {
        EXPECT_STREQ(e.what(), "Identity cannot be null when creating Ads manager");
    }
}

TEST_F(ManagerTest, APlacementIsRegisteredAndFetchedOnce) {
    // Empty names are ignored by both calls; the count of requests with an empty ctx below
    // confirms it.
    manager->addPlacement("");
    manager->addPlacementWithGeometry("", 1, 2, 3, 4);
    add("Menu", banner());
    manager->addPlacement("Menu");
    // The repeated registration must not change anything: Menu's request still carries no size.
    manager->addPlacementWithGeometry("Menu", 1, 2, 320, 50);
    manager->addPlacementWithGeometry("Geo", 10, 20, 320, 50);
    watch("Geo");
    // Geo has no ad at the service, so this waits for a fetch that fails; the test needs only the
    // request.
    settle("Geo", 1);
    pumpFrames(5);
    EXPECT_EQ(fetches("Menu"), 1u);
    EXPECT_EQ(fetches(""), 0u);
    for (const auto& r : cloud.journal("/ads/1.0/ad")) {
        const bool geo = r.formParam("ctx") == "Geo";
        EXPECT_EQ(r.formParam("vw"), geo ? "320" : "") << r.formParam("ctx");
        EXPECT_EQ(r.formParam("vh"), geo ? "50" : "");
    }
    const Ad* geo = manager->getAd("Geo");
    EXPECT_EQ(std::make_tuple(geo->x, geo->y, geo->width, geo->height), std::make_tuple(10, 20, 320, 50));
    EXPECT_EQ(statesOf("Menu"), (std::vector<int32_t>{vs::READY}));
}

// An early show returns false but is noted in showRequested. When the ad arrives, a banner with an
// interval acts on the request, and the others drop it, so an interstitial does not pop up long
// after the game asked.
TEST_F(ManagerTest, AShowBeforeTheAdArrivedIsKeptOnlyByARotatingBanner) {
    struct Case {
        const char* name;
        json ad;
        bool shownWhenReady;
    };
    const Case cases[] = {
        {"Rotating", banner(10, 20), true},
        {"Plain", interstitial(), false},
        {"BannerWithoutInterval", banner(10, 0), false},
    };
    for (const Case& c : cases) {
        ads().setPlacement(c.name, c.ad);
        manager->addPlacement(c.name);
        watch(c.name);
        EXPECT_FALSE(manager->show(c.name)) << c.name;
        EXPECT_TRUE(manager->getAd(c.name)->showRequested);
        settle(c.name, 1);
        EXPECT_EQ(view(c.name).isVisible(), c.shownWhenReady) << c.name;
        EXPECT_EQ(manager->getAd(c.name)->showRequested, c.shownWhenReady) << c.name;
        // A still visible ad would compete with the next case's, so each one is hidden first.
        manager->hide(c.name);
    }
    // A withdrawn request stays withdrawn: the next show shows.
    EXPECT_TRUE(manager->show("Plain"));
}

TEST_F(ManagerTest, PrioritiesDecideWhichAdIsVisible) {
    struct Case {
        int first, second;
        bool secondShown;
    };
    // The second ad must have a strictly higher priority to take over: 5 replaces 3, but 4 against
    // 4 leaves the first one visible.
    const Case cases[] = {{3, 5, true}, {5, 3, false}, {4, 4, false}};
    int n = 0;
    for (const Case& c : cases) {
        // A placement is fetched once per registration, so each case needs new names to get its
        // own priorities.
        const std::string a = "C" + std::to_string(n) + "a", b = "C" + std::to_string(n) + "b";
        ++n;
        // One priority goes as text and the other as a number; both forms must compare by value.
        add(a, interstitial({{"priority", std::to_string(c.first)}}));
        add(b, interstitial({{"priority", c.second}}));
        ASSERT_TRUE(manager->show(a));
        EXPECT_FALSE(manager->show(a)) << "already visible";
        EXPECT_EQ(manager->show(b), c.secondShown) << c.first << " " << c.second;
        EXPECT_EQ(view(b).isVisible(), c.secondShown);
        EXPECT_EQ(view(a).isVisible(), !c.secondShown);
        manager->hide(a);
        manager->hide(b);
    }
    // An unknown placement is never shown.
    EXPECT_FALSE(manager->show("Nowhere"));
}

// With 10 seconds on and 20 off, the banner is shown at 0, hidden at 10, shown at 30 and hidden at
// 40. Each edge is checked one second before and right on it.
TEST_F(ManagerTest, ABannerComesAndGoesOnTheFrameClock) {
    add("Banner", banner(10, 20));
    ASSERT_TRUE(manager->show("Banner"));
    RecordingView& v = view("Banner");
    seconds(9);
    EXPECT_TRUE(v.isVisible());
    seconds(1);
    EXPECT_FALSE(v.isVisible());
    seconds(19);
    EXPECT_FALSE(v.isVisible());
    seconds(1);
    EXPECT_TRUE(v.isVisible());
    seconds(10);
    EXPECT_FALSE(v.isVisible());
    // hide ends the rotation for good.
    manager->hide("Banner");
    // Two full cycles of 30 seconds, enough for any timer left running to bring the banner back.
    seconds(60);
    EXPECT_FALSE(v.isVisible());
    EXPECT_FALSE(manager->getAd("Banner")->rotating);
}

TEST_F(ManagerTest, ABannerWaitsOutItsIntervalAfterAnotherAdWasHidden) {
    add("Banner", banner(10, 20));
    add("Other", interstitial());
    ASSERT_TRUE(manager->show("Other"));
    manager->hide("Other");
    // Five of the 20 seconds since the hide pass on the clock. The manager must work out the
    // remaining 15 when show is called, and those then run on frame time: 14 are not enough, 15
    // are.
    clock.advance(5000);
    EXPECT_FALSE(manager->show("Banner"));
    // The show is postponed, not lost; the kept request is what brings the banner up without
    // another call.
    EXPECT_TRUE(manager->getAd("Banner")->showRequested);
    seconds(14);
    EXPECT_FALSE(view("Banner").isVisible());
    seconds(1);
    EXPECT_TRUE(view("Banner").isVisible());
}

TEST_F(ManagerTest, TheDisplayTimerHidesAnAdExceptAVideo) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"Image", "image", false}, {"Video", "video", true}};
    for (const auto& [name, contentType, stays] : cases) {
        // Both ads carry the same 5 second limit, so only the content type can explain why the
        // video is still visible after 104 seconds.
        add(name, interstitial({{"contentType", contentType}, {"adDisplaySeconds", 5}}));
        ASSERT_TRUE(manager->show(name));
        seconds(4);
        EXPECT_TRUE(view(name).isVisible()) << name;
        seconds(100);
        EXPECT_EQ(view(name).isVisible(), stays) << name;
        manager->hide(name);
    }
}

TEST_F(ManagerTest, AFailedFetchIsRetriedAfterItsNextAvailableSeconds) {
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        int retrySeconds;  // 0: no retry
    };
    // An HTTP error, an unreadable body and a cut connection wait 60 seconds. A readable answer
    // without an ad names its own wait, and zero or a value that is no number means that no retry
    // is scheduled.
    const Case cases[] = {
        {"Unavailable", ScriptedAnswer::code(503), 60},
        {"BadBody", ScriptedAnswer::code(200, "not json"), 60},
        {"Cut", ScriptedAnswer::cutConnection(), 60},
        {"NoAd", ScriptedAnswer::code(200, R"({"nextAvailableSeconds": 7})"), 7},
        {"Zero", ScriptedAnswer::code(200, R"({"nextAvailableSeconds": 0})"), 0},
        {"NotANumber", ScriptedAnswer::code(200, R"({"nextAvailableSeconds": "abc"})"), 0},
    };
    for (const Case& c : cases) {
        // One scripted answer covers only the first fetch; the retry gets the ad that add has set
        // at the service.
        cloud.script("POST", "/ads/1.0/ad", {c.answer});
        add(c.name, interstitial());
        const Ad* ad = manager->getAd(c.name);
        EXPECT_EQ(ad->requester->getState(), AdRequester::FAILED) << c.name;
        EXPECT_EQ(statesOf(c.name), (std::vector<int32_t>{vs::FAILED})) << c.name;
        EXPECT_EQ(ad->retryTimer.isRunning(), c.retrySeconds > 0) << c.name;
        if (c.retrySeconds > 0) {
            seconds(c.retrySeconds - 1);
            // The retry is due on the exact second: with 7, not after 6 frames and due after the
            // seventh.
            EXPECT_FALSE(ad->retryDue) << c.name;
            seconds(1);
            EXPECT_TRUE(ad->retryDue) << c.name;
            settle(c.name, 2);
            // The service's ad this time.
            EXPECT_EQ(ad->requester->getState(), AdRequester::LOADED) << c.name;
            // The failed fetch handed the view nothing, so the retry's ad is its only load.
            EXPECT_EQ(view(c.name).loads.size(), 1u);
        }
        EXPECT_EQ(fetches(c.name), c.retrySeconds > 0 ? 2u : 1u) << c.name;
    }
}

// The counter starts at 3 and falls with each hide: 2, 1, then 0, and at 0 the ad's passback token
// is sent as pi to get the replacement. Shows alone do not fetch anything.
TEST_F(ManagerTest, TheConfigCounterFetchesThePassbackAdAfterSoManyHides) {
    const json passback = interstitial({{"adId", "PB"}});
    add("Counted", interstitial({{"configCounter", 3}, {"passback", "tokA"}}), passback);
    // Has a token but no counter, so hiding it as often, and waiting 400 seconds more, must not
    // cause a second fetch.
    add("Uncounted", interstitial({{"passback", "tokB"}}), passback);
    for (int round = 1; round <= 3; ++round) {
        for (const char* name : {"Counted", "Uncounted"}) {
            ASSERT_TRUE(manager->show(name)) << name << round;
            manager->hide(name);
        }
        // The third round is left out because its hide uses up the counter and makes the fetch
        // due.
        if (round < 3) {
            EXPECT_FALSE(manager->getAd("Counted")->retryDue) << round;
            EXPECT_EQ(manager->getAd("Counted")->showsLeft, 3 - round);
        }
    }
    settle("Counted", 2);
    EXPECT_EQ(fetches("Counted"), 2u);
    // The passback ad has no counter of its own.
    EXPECT_EQ(manager->getAd("Counted")->showsLeft, 0);
    // Taken before drainTracking, whose own placement would otherwise be the last ad request.
    const auto journal = cloud.journal("/ads/1.0/ad");
    EXPECT_EQ(journal.back().formParam("ctx"), "Counted");
    EXPECT_EQ(journal.back().formParam("pi"), "tokA");
    // The same kind of view takes the passback ad, reset first.
    EXPECT_EQ(views["Counted"].size(), 1u);
    EXPECT_EQ(view("Counted").resets, 1);
    EXPECT_EQ(textOf(view("Counted").loads.back(), "adId"), "PB");
    // The token belongs to the ad that was replaced; the new one brought none.
    EXPECT_FALSE(manager->getAd("Counted")->passback);
    seconds(400);
    drainTracking();
    EXPECT_EQ(fetches("Uncounted"), 1u);
}

TEST_F(ManagerTest, AFailedViewIsReplacedAtOnceOnlyWithAPassback) {
    add("WithPassback", interstitial({{"passback", "tokC"}}), interstitial({{"adId", "PB"}}));
    // Without a token the failure has to wait for the ad's own nextAvailableSeconds: no request
    // after 29 seconds, one after 30.
    add("Waiting", interstitial({{"nextAvailableSeconds", 30}}));
    view("WithPassback").fail();
    settle("WithPassback", 2);
    EXPECT_EQ(cloud.journal("/ads/1.0/ad").back().formParam("pi"), "tokC");
    view("Waiting").fail();
    seconds(29);
    drainTracking();
    EXPECT_EQ(fetches("Waiting"), 1u);
    seconds(1);
    settle("Waiting", 2);
    EXPECT_EQ(fetches("Waiting"), 2u);
    EXPECT_EQ(statesOf("Waiting"), (std::vector<int32_t>{vs::READY, vs::FAILED, vs::READY}));
}

// The fetch itself succeeds, but the view maker returns nothing for type "none". That counts as
// FAILED without starting a retry: the 5 seconds in the ad pass with no second request, and only
// refresh asks again.
TEST_F(ManagerTest, NoViewForADescriptionReportsFailedAndWaits) {
    add("Unknown", json{{"type", "none"}, {"nextAvailableSeconds", 5}});
    EXPECT_EQ(statesOf("Unknown"), (std::vector<int32_t>{vs::FAILED}));
    EXPECT_FALSE(manager->getAd("Unknown")->view);
    EXPECT_FALSE(manager->show("Unknown"));
    seconds(10);
    drainTracking();
    EXPECT_EQ(fetches("Unknown"), 1u);
    manager->refresh("Unknown");
    settle("Unknown", 2);
}

TEST_F(ManagerTest, ANewSessionRefetchesFailedAdsAndThoseOlderThanAnHour) {
    add("Loaded", interstitial());
    add("Failed", json());
    EXPECT_EQ(manager->getAd("Failed")->requester->getState(), AdRequester::FAILED);
    // Exactly one hour is not yet too old, so the loaded ad stays; the one millisecond added below
    // tips it over. The failed ad is fetched again at both session starts, whatever its age.
    clock.advance(3600000);
    manager->startSession();
    settle("Failed", 2);
    drainTracking();
    EXPECT_EQ(fetches("Loaded"), 1u);
    clock.advance(1);
    manager->startSession();
    settle("Loaded", 2);
    settle("Failed", 3);
    // Every request since carries the session time.
    EXPECT_FALSE(cloud.journal("/ads/1.0/ad").back().formParam("sd").empty());
}

TEST_F(ManagerTest, RefreshLeavesARunningFetchAndABusyViewAlone) {
    add("Busy", interstitial());
    // A view in use makes the manager skip the refresh altogether; it is not made up for when the
    // view becomes free.
    view("Busy").inUse = true;
    manager->refresh("Busy");
    view("Busy").inUse = false;
    cloud.script("POST", "/ads/1.0/ad", {ScriptedAnswer::slow(std::chrono::milliseconds(500))});
    manager->refresh("Busy");
    // The next refresh and the session start must meet a running fetch, so the test waits for
    // LOADING; the slow answer keeps it in that state.
    ASSERT_TRUE(pumpUntil([&] { return manager->getAd("Busy")->requester->getState() == AdRequester::LOADING; }));
    manager->refresh("Busy");
    clock.advance(3600001);
    manager->startSession();
    settle("Busy", 2);
    drainTracking();
    // One fetch from add and one from the only refresh that was accepted. The session start adds
    // none, although the ad is more than an hour old by then.
    EXPECT_EQ(fetches("Busy"), 2u);
    EXPECT_EQ(view("Busy").resets, 1);
}

// Each report gives its result at once: 95 is not enough and gives 0, while 96 and 100 give 2.
// Every report is still sent to the service, whatever its result.
TEST_F(ManagerTest, RewardedProgressReportsGiveTheirResults) {
    add("Video", interstitial({{"rewardable", "true"}}));
    RecordingView& v = view("Video");
    for (int percent : {95, 96, -1, 100, 0}) v.listener->trackVideoProgress(&v, percent, "");
    std::vector<int32_t> results;
    for (const auto& r : rewards) results.push_back(std::get<1>(r));
    // A negative progress proves nothing: no reward.
    EXPECT_EQ(results, (std::vector<int32_t>{0, 2, 0, 2, 0}));
    EXPECT_FALSE(manager->getAd("Video")->rewardPending);
    drainTracking();
    // The last report cleared the pending reward: no confirmation reached anybody.
    EXPECT_EQ(rewards.size(), 5u);
    int videos = 0;
    for (const auto& t : ads().tracked())
        if (t.path == "track/video") ++videos;
    EXPECT_EQ(videos, 5);
}

TEST_F(ManagerTest, ARewardedImpressionIsHeldBackUntilHiddenThenConfirmed) {
    struct Case {
        const char* name;
        bool fail;
        int32_t result;
        const char* voucher;
    };
    const Case cases[] = {{"Confirmed", false, vs::RewardListener::CONFIRMED, "V7"},
                          {"Refused", true, vs::RewardListener::NOT_CONFIRMED, ""}};
    for (const Case& c : cases) {
        rewards.clear();
        add(c.name, interstitial({{"rewardable", "true"}, {"adId", std::string("R-") + c.name}}));
        // The service finds the voucher by ad id, so each case has an id of its own.
        ads().setReward(std::string("R-") + c.name, "V7");
        ASSERT_TRUE(manager->show(c.name));
        RecordingView& v = view(c.name);
        // A second impression replaces the first: one request only.
        v.listener->trackImpression(&v, "");
        drainTracking();
        EXPECT_TRUE(rewards.empty());
        // Scripted only after the drain, whose END event uses the same path and would have taken
        // the 503 for itself.
        if (c.fail) cloud.script("POST", "/ads/1.0/track/image", {ScriptedAnswer::code(503)});
        // Hiding does two things: it reports COMPLETED before returning, which is why no frame is
        // pumped before the check, and it releases the held impression. The service's answer to
        // that request then decides the second result.
        manager->hide(c.name);
        ASSERT_EQ(rewards.size(), 1u);
        EXPECT_EQ(rewards[0], std::make_tuple(std::string(c.name), int32_t(vs::RewardListener::COMPLETED), std::string()));
        ASSERT_TRUE(pumpUntil([&] { return rewards.size() == 2; })) << c.name;
        EXPECT_EQ(rewards[1], std::make_tuple(std::string(c.name), c.result, std::string(c.voucher)));
        drainTracking();
        int images = 0;
        for (const auto& t : ads().tracked())
            if (t.path == "track/image" && t.id == std::string("R-") + c.name) ++images;
        // The refused request is answered by the script and does not get as far as the service's
        // record, hence 0.
        EXPECT_EQ(images, c.fail ? 0 : 1) << c.name;
        EXPECT_EQ(rewards.size(), 2u);
    }
}

TEST_F(ManagerTest, ALinkResultNeverReachesTheRewardListener) {
    add("Video", interstitial({{"rewardable", "true"}, {"linkId", "L2"}}));
    RecordingView& v = view("Video");
    v.listener->trackLink(&v, "");
    v.listener->trackLinkProgress(&v, 40, "");
    // The only call here that earns a reward: its completion is the first result and the service's
    // confirmation the second. The two link reports before it are answered as well and must add
    // nothing.
    v.listener->trackVideoProgress(&v, 96, "");
    ASSERT_TRUE(pumpUntil([&] { return rewards.size() == 2; }));
    EXPECT_EQ(std::get<1>(rewards[1]), vs::RewardListener::CONFIRMED);
    drainTracking();
    EXPECT_EQ(rewards.size(), 2u);
    std::vector<std::tuple<std::string, std::string, std::optional<int64_t>>> sent;
    for (const auto& t : ads().tracked())
        if (t.path != "track/image") sent.emplace_back(t.path, t.id, t.percent);
    // The order of the calls is kept, and a plain link has no percentage. Image events are
    // filtered out because the drain sends one.
    EXPECT_EQ(sent, (decltype(sent){{"track/link", "L2", std::nullopt}, {"track/link", "L2", 40}, {"track/video", "A2", 96}}));
}

TEST_F(ManagerTest, LinksOpenAsActionsInTheBrowserOrOutside) {
    struct Case {
        const char* url;
        bool embeddable;
        bool answer;
        const char* action;
        bool hidden;
        const char* inBrowser;
        const char* outside;
    };
    const Case cases[] = {
        {"quilm://OpenMarbo;https://example.test/x", true, true, "OpenMarbo", true, "", ""},
        {"quilm://OpenMarbo;https://example.test/x", true, false, "OpenMarbo", false, "https://example.test/x", ""},
        {"quilm://OpenMarbo;https://example.test/x", false, false, "OpenMarbo", false, "", "https://example.test/x"},
        {"quilm://OpenMarbo", true, false, "OpenMarbo", false, "", ""},
        {"quilm://;https://example.test/y", false, true, "", false, "", "https://example.test/y"},
        {"https://example.test/z", true, true, "", false, "https://example.test/z", ""},
        {"mailto:someone@example.test", true, true, "", false, "", "mailto:someone@example.test"},
        {"", true, true, "", false, "", ""},
        // Schemes the system must not open never get there.
        {"file:///etc/passwd", false, true, "", false, "", ""},
    };
    add("Linked", interstitial());
    RecordingView& v = view("Linked");
    for (const Case& c : cases) {
        actions.clear();
        embedded.clear();
        opener->opened.clear();
        // show returns false if the case before left the ad visible, which is just as good a
        // start.
        ASSERT_TRUE(manager->show("Linked") || v.isVisible());
        actionAnswer = c.answer;
        v.listener->openLink(&v, c.url, c.embeddable);
        const std::vector<std::pair<std::string, std::string>> action =
            *c.action ? decltype(action){{"Linked", c.action}} : decltype(action){};
        EXPECT_EQ(actions, action) << c.url;
        EXPECT_EQ(v.isVisible(), !c.hidden) << c.url;
        EXPECT_EQ(embedded, *c.inBrowser ? std::vector<std::string>{c.inBrowser} : std::vector<std::string>{}) << c.url;
        EXPECT_EQ(opener->opened, *c.outside ? std::vector<std::string>{c.outside} : std::vector<std::string>{})
            << c.url;
    }
    // A view that is no placement's (one the manager let go) opens nothing.
    opener->opened.clear();
    embedded.clear();
    // Made by the test and not by the view maker, so the manager cannot match it to a placement.
    lang::Ptr<RecordingView> stray(new RecordingView(v.listener, "interstitial"));
    v.listener->openLink(stray.get(), "https://example.test/stray", false);
    EXPECT_TRUE(opener->opened.empty());
    EXPECT_TRUE(embedded.empty());
    // Sizes go to the game under the placement's name.
    v.listener->onSizeChanged(&v, 320, 50);
    EXPECT_EQ(sizes, (decltype(sizes){{"Linked", 3200050}}));
}

TEST_F(ManagerTest, GameRenderedAdsReportClicksAndImpressions) {
    testing_support::LogCapture log;
    NoRenderer renderer;
    // Hides the fixture's renderer of the same name within this test; drainTracking still uses the
    // member.
    json drawn = banner();
    drawn.update({{"link", "https://example.test/l"}, {"linkId", "L9"}});
    add("Drawn", drawn, json(), &renderer);
    json plain = banner();
    add("Plain", plain);
    add("NoLink", banner(), json(), &renderer);
    // Type 0 is sent as an image event and type 1 as a link event; type 2 sends nothing.
    manager->trackEvent("Drawn", 0, "I1");
    manager->trackEvent("Drawn", 1, "C1");
    manager->trackEvent("Drawn", 2, "X");
    manager->trackEvent("Plain", 0, "P1");
    manager->trackEvent("Nowhere", 0, "N1");
    // Has a renderer and a linkId but no link address, so the click is neither tracked nor opened.
    manager->handleClick("NoLink");
    manager->handleClick("Plain");
    manager->handleClick("Nowhere");
    manager->handleClick("Drawn");
    drainTracking();
    std::vector<std::pair<std::string, std::string>> sent;
    for (const auto& t : ads().tracked()) sent.emplace_back(t.path, t.id);
    // The complete list, so it also shows that the calls for Plain, Nowhere and NoLink sent
    // nothing.
    EXPECT_EQ(sent, (decltype(sent){{"track/image", "I1"}, {"track/link", "C1"}, {"track/link", "L9"},
                                    {"track/image", "END"}}));
    EXPECT_EQ(opener->opened, std::vector<std::string>{"https://example.test/l"});
    for (const char* text :
         {"trackEvent() called for a placement w/o a renderer", "trackEvent() called for an unknown placement",
          "handleClick() called for a placement w/o a renderer", "handleClick() called for an unknown placement"})
        EXPECT_TRUE(log.contains(text)) << text;
}

TEST_F(ManagerTest, ThirdPartyTrackingGoesOnlyToAcceptableAddressesWithoutTokens) {
    testing_support::LogCapture log;
    add("Tracked", interstitial());
    RecordingView& v = view("Tracked");
    for (const std::string& url : {std::string("file:///etc/passwd"), cloud.address() + "/x y",
                                   "http://user:pw@127.0.0.1:" + std::to_string(cloud.port()) + "/secret",
                                   cloud.address() + "/third/party?a=1"})
        v.listener->track3rdParty(&v, url);
    // Nothing is served at /third/party, so the logged 404 shows that the one accepted address was
    // requested and answered.
    ASSERT_TRUE(pumpUntil([&] { return log.contains("Failed to send 3rd party tracking event"); }));
    std::vector<localcloud::CloudRecord> gets;
    for (const auto& r : cloud.journal())
        if (r.method == "GET") gets.push_back(r);
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].path, "/third/party");
    EXPECT_EQ(gets[0].query, "a=1");
    // Requests to the cloud's own services carry the access token; one to a third party must not.
    EXPECT_EQ(gets[0].header("X-Access-Token"), "");
    EXPECT_EQ("User-Agent: " + gets[0].header("User-Agent"), AdRequester::getUserAgentHeader());
    EXPECT_TRUE(log.contains("Ads/Manager", lang::log::LEVEL_ERROR,
                             "Failed to send 3rd party tracking event: 404 Not Found. URI: " + cloud.address() +
                                 "/third/party?a=1"));
}

TEST_F(ManagerTest, ThirdPartyTrackingRedirectsAreHeldToTheSameRules) {
    testing_support::LogCapture log;
    add("Tracked", interstitial());
    RecordingView& v = view("Tracked");
    ScriptedAnswer away = ScriptedAnswer::code(302);
    // The target is on the same local cloud, so a redirect that was followed would show up in its
    // journal.
    away.headers.emplace_back("Location", "http://user:pw@127.0.0.1:" + std::to_string(cloud.port()) + "/secret");
    cloud.script("GET", "/third/hop", {away});
    v.listener->track3rdParty(&v, cloud.address() + "/third/hop");
    ASSERT_TRUE(pumpUntil([&] { return log.contains("Failed to send 3rd party tracking event"); }));
    EXPECT_TRUE(log.contains("Refusing the redirect"));
    EXPECT_TRUE(cloud.journal("/secret").empty());
}

TEST_F(ManagerTest, TheManagerGoesWhileAFetchRuns) {
    cloud.script("POST", "/ads/1.0/ad", {ScriptedAnswer::slow(std::chrono::milliseconds(800))});
    ads().setPlacement("Slow", interstitial());
    manager->addPlacement("Slow");
    // Makes sure the request is under way before the manager is destroyed; otherwise the test
    // could pass without a running fetch.
    ASSERT_TRUE(cloud.waitForRequests(1, std::chrono::seconds(20)));
    manager.reset();
    // The fetch's late events reach nobody.
    pumpFrames(10);
    EXPECT_TRUE(states.empty());
}

}  // namespace
