// The network SDK view and its adapters over the networks' scripted
// stand-ins, on the main loop's manual clock: the view's reports, each
// network's configuration, timers and fan-out, and what this build's
// networks (which have no ads) answer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cloud/ads/AdColonyNetwork.h"
#include "cloud/ads/AdNetworkScript.h"
#include "cloud/ads/AdColonySdk.h"
#include "cloud/ads/AdsSdkView.h"
#include "cloud/ads/GlobalAdColonyDelegate.h"
#include "cloud/ads/GlobalVungleDelegate.h"
#include "cloud/ads/MoPubNetwork.h"
#include "cloud/ads/MoPubSdkBanner.h"
#include "cloud/ads/SdkDelegate.h"
#include "cloud/ads/UnityAdsNetwork.h"
#include "cloud/ads/UnityAdsSdk.h"
#include "cloud/ads/VungleSdkAdapter.h"
#include "cloud/ads/ViewFactory.h"
#include "cloud/ads/ViewListener.h"
#include "cloud/ads/VungleNetwork.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/io/AppFolders.h"
#include "testing/TempDir.h"

#include <fstream>

namespace {

using qcs::ads::AdColonyNetwork;
using qcs::ads::AdNetworkScript;
using qcs::ads::AdsSdkView;
using qcs::ads::MoPubNetwork;
using qcs::ads::UnityAdsNetwork;
using qcs::ads::View;
using qcs::ads::VungleNetwork;
using Description = View::Description;
using Strings = std::vector<std::string>;

// Writes each report of a view as a short text, so that a test can compare a whole sequence, order
// included. In the states seen here 3 follows a finished load, 1 the showing, 0 the hiding and 4 a
// failure. Reports with an empty body leave no trace, so a test cannot notice them.
struct Recorder : qcs::ads::ViewListener {
    void onStateChanged(View*, int32_t state) override { all.push_back("state " + std::to_string(state)); }
    void onSizeChanged(View*, int32_t w, int32_t h) override {
        all.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
    }
    void trackLink(View*, const std::string& id) override { all.push_back("link " + id); }
    void trackLinkProgress(View*, int32_t, const std::string&) override {}
    void trackImpression(View*, const std::string& id) override { all.push_back("impression " + id); }
    void trackVideoProgress(View*, int32_t percent, const std::string& id) override {
        all.push_back("progress " + std::to_string(percent) + " " + id);
    }
    void track3rdParty(View*, const std::string&) override {}
    void openLink(View*, const std::string&, bool) override {}
    Strings all;
};

// Adapter reports, for the adapters on their own.
struct Reports : qcs::ads::AdsSdkInterfaceDelegate {
    void onAdReady(bool ready) override { all.push_back(ready ? "ready" : "not ready"); }
    void onAdShown() override { all.push_back("shown"); }
    // The tests below meet 2 after a completed ad or a dismissed banner, and 0 after an ad that
    // ended without completion.
    void onAdHidden(int32_t result) override { all.push_back("hidden " + std::to_string(result)); }
    void onClick() override { all.push_back("click"); }
    void onAdSizeChanged(int32_t, int32_t) override { all.push_back("size"); }
    Strings all;
};

// Builds a placement's description. The network list travels as JSON text inside one value, and a
// placement that is not rewardable lacks the key instead of having it set to "false".
Description sdkAd(const std::string& adType, const std::string& sdkConfig, bool rewardable = false) {
    Description d{{"type", "otherSDK"}, {"adType", adType}, {"sdkConfig", sdkConfig}};
    if (rewardable) d["rewardable"] = "true";
    return d;
}

// A network list with one entry. networkConfig is pasted in as it is, so it must be a JSON value
// itself. The ids A1 and L1 come back in the impression, progress and link reports.
std::string config(const std::string& sdk, const std::string& networkConfig) {
    return R"([{"sdk": ")" + sdk + R"(", "config": )" + networkConfig + R"(, "adId": "A1", "linkId": "L1"}])";
}

// Base for tests of the views and adapters. The networks and their delegates are process-wide
// singletons, so they are reset before and after each test, or the starts, counts and scripts of
// one test would show up in the next.
class AdsSdkTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetNetworks();
        // Time then moves with the turns of the loop, so waits of many seconds run without real
        // waiting.
        loop.useManualClock(10000);
        t0 = loop.nowMicros();
    }
    void TearDown() override { resetNetworks(); }
    static void resetNetworks() {
        // No ad networks' file of the machine's app-data folder is read.
        AdNetworkScript::clear();
        // After clear() the next use would read the file from the app-data folder; an empty
        // configuration counts as one already given.
        AdNetworkScript::parse("{}");
        qcs::ads::GlobalAdColonyDelegate::resetShared();
        qcs::ads::SdkDelegate::resetShared();
        qcs::ads::GlobalVungleDelegate::resetShared();
        AdColonyNetwork::shared().reset();
        MoPubNetwork::shared().reset();
        UnityAdsNetwork::shared().reset();
        VungleNetwork::shared().reset();
    }
    // Turns the loop until the manual clock has moved by the given time. The last turn may pass
    // the target a little, so the tests check shortly before and after a deadline, never right on
    // it.
    void runFor(double seconds) {
        const uint64_t target = loop.nowMicros() + static_cast<uint64_t>(seconds * 1e6);
        while (loop.nowMicros() < target) loop.turn(false);
    }
    // The view reports to the fixture's listener, which outlives the views a test makes.
    lang::Ptr<AdsSdkView> makeView() { return lang::Ptr<AdsSdkView>(new AdsSdkView(&listener)); }

    framework::MainLoop loop;
    uint64_t t0 = 0;
    Recorder listener;
};

TEST_F(AdsSdkTest, DescriptionsThatLoadNothingOrFail) {
    struct Row {
        const char* name;
        Description d;
        Strings expected;
    };
    // An empty expected list means the description is ignored without a report, as with a missing
    // sdkConfig or an ad type the view does not handle. The other rows end in "state 4".
    const std::vector<Row> rows = {
        {"empty list", sdkAd("interstitial", "[]"), {"state 4"}},
        {"no config", {{"type", "otherSDK"}, {"adType", "interstitial"}}, {}},
        {"other ad type", sdkAd("video", "[]"), {}},
        {"not json", sdkAd("interstitial", "{{"), {"state 4"}},
        {"not an object", sdkAd("interstitial", "[3]"), {"state 4"}},
        {"unknown network", sdkAd("interstitial", config("Nowhere", "{}")), {"state 4"}},
        {"MoPub interstitial without zone", sdkAd("interstitial", config("MoPub", "{}")), {"state 4"}},
        {"AdColony without app id", sdkAd("banner", config("AdColony", R"({"zoneId": "z1"})")), {"state 4"}},
        {"AdColony zone of wrong type", sdkAd("banner", config("AdColony", R"({"appId": "a", "zoneId": 3})")),
         {"state 4"}},
        {"UnityAds without zone", sdkAd("interstitial", config("UnityAds", R"({"appId": "g"})")), {"state 4"}},
        {"Vungle without app id", sdkAd("interstitial", config("Vungle", R"({"appId": ""})")), {"state 4"}},
    };
    for (const Row& row : rows) {
        listener.all.clear();
        lang::Ptr<AdsSdkView> view = makeView();
        view->load(row.d);
        // Checked without a turn of the loop: these failures are reported from within load().
        EXPECT_EQ(listener.all, row.expected) << row.name;
        EXPECT_FALSE(view->isInUse()) << row.name << ": a failed load never stays loading";
    }
}

// A rewardable ad reports its progress when it ends, 100 if watched through and 0 if not, and no
// impression. An ad that is not rewardable reports an impression when it shows and no progress.
TEST_F(AdsSdkTest, RewardedCompletionAndEarlyCloseOverUnityAds) {
    UnityAdsNetwork& unity = UnityAdsNetwork::shared();
    unity.scripted = true;
    // With an ad available, a view loaded after the network has started is ready from within its
    // own load().
    unity.canShowAds = true;
    struct Row {
        bool rewardable, completed;
        Strings expected;
    };
    const std::vector<Row> rows = {
        {true, true, {"state 3", "state 1", "progress 100 A1", "state 0"}},
        {true, false, {"state 3", "state 1", "progress 0 A1", "state 0"}},
        {false, true, {"state 3", "impression A1", "state 1", "state 0"}},
    };
    for (const Row& row : rows) {
        listener.all.clear();
        lang::Ptr<AdsSdkView> view = makeView();
        view->load(sdkAd("interstitial", config("UnityAds", R"({"appId": "g1", "zoneId": "z"})"), row.rewardable));
        // The first adapter starts the network and waits for its answer.
        if (listener.all.empty()) unity.delegate()->onUnityAdsFetchCompleted();
        ASSERT_TRUE(view->show());
        // The first show() used up the loaded ad, so a second call is refused even though the
        // network has not reported the ad on screen yet.
        EXPECT_FALSE(view->show()) << "once";
        EXPECT_FALSE(view->hide()) << "the network closes interstitials";
        unity.delegate()->onUnityAdsWillShow();
        // The argument says whether the video was skipped, hence the negation.
        unity.delegate()->onUnityAdsVideoCompleted(!row.completed);
        unity.delegate()->onUnityAdsWillHide();
        unity.delegate()->onUnityAdsDidHide();
        EXPECT_EQ(listener.all, row.expected);
        EXPECT_FALSE(view->isVisible());
    }
    // The rows share one network without a reset between them, so the second and third load must
    // find it running and not start it again.
    EXPECT_EQ(unity.starts, 1) << "started once per process";
    EXPECT_EQ(unity.gameId, "g1");
}

TEST_F(AdsSdkTest, BannerIsHiddenByTheManagerAndSlidesOut) {
    MoPubNetwork& mopub = MoPubNetwork::shared();
    mopub.scripted = true;
    // With a scale of 2 the expected size of 640x100 pixels is a banner of 320x50 units.
    mopub.screenScale = 2;
    lang::Ptr<AdsSdkView> view = makeView();
    view->load(sdkAd("banner", config("MoPub", R"({"zoneId": "unit-1"})")));
    // The banner's answer is still open, which counts as in use.
    EXPECT_TRUE(view->isInUse());
    // Plays the network's answer to the load; until then the view has nothing to show.
    mopub.finishBannerLoad(true);
    ASSERT_TRUE(view->show());
    EXPECT_EQ(listener.all, (Strings{"state 3", "size 640x100", "impression A1", "state 1"}));
    // Unlike an interstitial, a banner may be closed by the game. The view stops being visible at
    // once, but "state 0" is reported when the slide has ended, so the loop has to run before it
    // can be seen.
    EXPECT_TRUE(view->hide());
    EXPECT_FALSE(view->isVisible());
    runFor(qcs::ads::MoPubSdkBanner::SLIDE_SECONDS + 0.05);
    EXPECT_EQ(listener.all.back(), "state 0");
    EXPECT_EQ(mopub.bannerLoads, (Strings{"unit-1"}));
}

TEST_F(AdsSdkTest, BannerOnScreenIsNotPresentedTwice) {
    MoPubNetwork::shared().scripted = true;
    qcs::ads::MoPubSdkBanner banner;
    Reports reports;
    banner.setDelegate(&reports);
    banner.load(R"({"zoneId": "u"})");
    MoPubNetwork::shared().finishBannerLoad(true);
    banner.present();
    // Must neither show the banner again nor send another "shown".
    banner.present();
    banner.dismiss();
    // The banner is already sliding out, so this call must not lead to a second "hidden".
    banner.dismiss();
    runFor(1);
    EXPECT_EQ(reports.all, (Strings{"ready", "size", "shown", "hidden 2"}));
}

// The bridge is made by the first load and kept. The second description asks for a banner, yet
// "u2" goes out as an interstitial load, because the kind is not chosen again. A view must
// therefore not be reused for a different kind in the hope of switching it.
TEST_F(AdsSdkTest, BridgeKeepsItsFirstKind) {
    MoPubNetwork& mopub = MoPubNetwork::shared();
    mopub.scripted = true;
    lang::Ptr<AdsSdkView> view = makeView();
    view->load(sdkAd("interstitial", config("MoPub", R"({"zoneId": "u1"})")));
    view->load(sdkAd("banner", config("MoPub", R"({"zoneId": "u2"})")));
    EXPECT_EQ(view->bridge()->kind(), 0);
    EXPECT_EQ(mopub.interstitialLoads, (Strings{"u1", "u2"}));
    EXPECT_TRUE(mopub.bannerLoads.empty());
}

// An attempt the network never showed is hidden without completion: the
// placement fails instead of staying visible.
TEST_F(AdsSdkTest, AttemptThatNeverShowedFailsThePlacement) {
    AdColonyNetwork& colony = AdColonyNetwork::shared();
    colony.scripted = true;
    lang::Ptr<AdsSdkView> view = makeView();
    // Rewardable on purpose: since the ad never showed, no progress may be reported, not even 0.
    view->load(sdkAd("interstitial", config("AdColony", R"({"appId": "app", "zoneId": "z1"})"), true));
    colony.announceAvailability(true, "z1");
    ASSERT_TRUE(view->show());
    // The attempt ends without a startAd() before it, which is what an ad that never came on
    // screen looks like to the adapter.
    colony.finishAttempt(false);
    EXPECT_EQ(listener.all, (Strings{"state 3", "state 4"}));
    EXPECT_FALSE(view->isVisible());
    // The failure has used up the load, so the view needs a new one before it can show again.
    EXPECT_FALSE(view->show());
}

TEST_F(AdsSdkTest, ReadyWhileOnScreenIsIgnoredAndClicksAreTracked) {
    AdColonyNetwork& colony = AdColonyNetwork::shared();
    colony.scripted = true;
    lang::Ptr<AdsSdkView> view = makeView();
    view->load(sdkAd("interstitial", config("AdColony", R"({"appId": "app", "zoneId": "z1"})")));
    colony.announceAvailability(true, "z1");
    ASSERT_TRUE(view->show());
    colony.startAd();
    // The zone runs out while its ad is playing. Taken as a failed load, this would end a
    // placement that is still on screen, so it must leave no report.
    colony.announceAvailability(false, "z1");
    // Calls the view the way its bridge does. The link id comes from the network entry of the
    // description.
    view->onClick(view->bridge());
    colony.finishAttempt(true);
    EXPECT_EQ(listener.all, (Strings{"state 3", "impression A1", "state 1", "link L1", "state 0"}));
    // A hidden report in no state of the ad is dropped.
    view->onAdHidden(view->bridge(), 7);
    // The count is unchanged from the sequence above, so the late report added nothing.
    EXPECT_EQ(listener.all.size(), 5u);
}

TEST_F(AdsSdkTest, AdColonyZonesAndItsWaitForAnAnswer) {
    AdColonyNetwork& colony = AdColonyNetwork::shared();
    colony.scripted = true;
    // The reports are declared before their adapters, here and below. Locals are destroyed in
    // reverse order, so an adapter's delegate still exists when the adapter goes.
    Reports first;
    qcs::ads::AdColonySdk a;
    a.setDelegate(&first);
    // The zone list is split at commas, with blanks trimmed and empty parts dropped. The network
    // is configured with all three zones, but the adapter itself stands for the first one, z1.
    a.load(R"({"appId": "app", "zoneId": "z1, z2,,z3"})");
    EXPECT_EQ(a.zoneId(), "z1");
    EXPECT_EQ(colony.zones, (Strings{"z1", "z2", "z3"}));
    colony.announceAvailability(true, "z2");
    EXPECT_TRUE(first.all.empty()) << "other zones are not this adapter's";
    // Stops 0.1 s before the wait ends, and the next run goes 0.1 s past it, so the report is
    // pinned to the deadline.
    runFor(qcs::ads::AdColonySdk::WAIT_SECONDS - 0.1);
    EXPECT_TRUE(first.all.empty());
    runFor(0.2);
    EXPECT_EQ(first.all, (Strings{"not ready"}));

    // Configured already: an active zone is ready at once, and the network
    // is not configured again.
    colony.setZoneStatus("z2", AdColonyNetwork::ZONE_STATUS_ACTIVE);
    Reports second;
    qcs::ads::AdColonySdk b;
    b.setDelegate(&second);
    // The app id differs, but the network is already configured and keeps what it has. That is why
    // the count below stays at 1.
    b.load(R"({"appId": "other", "zoneId": "z2"})");
    EXPECT_EQ(second.all, (Strings{"ready"}));
    EXPECT_EQ(colony.configureCount, 1);
    // Runs past the end of the wait, where an adapter that had already answered could report a
    // second time.
    runFor(qcs::ads::AdColonySdk::WAIT_SECONDS + 1);
    EXPECT_EQ(second.all, (Strings{"ready"})) << "still active when the wait ends";

    // An inactive zone waits for its answer.
    Reports third;
    qcs::ads::AdColonySdk c;
    c.setDelegate(&third);
    c.load(R"({"appId": "app", "zoneId": "z3"})");
    EXPECT_TRUE(third.all.empty());
    colony.announceAvailability(true, "z3");
    EXPECT_EQ(third.all, (Strings{"ready"}));
    // The answer came before the deadline, so the wait must end without a "not ready" after it.
    runFor(qcs::ads::AdColonySdk::WAIT_SECONDS + 1);
    EXPECT_EQ(third.all, (Strings{"ready"}));
}

// Two adapters share one network. When an ad has ended and no other is left, an adapter that was
// ready has to take that back, while the one whose ad just ended gets its "hidden" and nothing
// more.
TEST_F(AdsSdkTest, UnityFinishedWithoutMoreAdsFailsTheOthers) {
    UnityAdsNetwork& unity = UnityAdsNetwork::shared();
    unity.scripted = true;
    unity.canShowAds = true;
    Reports showing, waiting;
    qcs::ads::UnityAdsSdk a, b;
    a.setDelegate(&showing);
    b.setDelegate(&waiting);
    a.load(R"({"appId": "g", "zoneId": "z1"})");
    unity.delegate()->onUnityAdsFetchCompleted();
    // The network has completed its fetch and has an ad, so this adapter is ready from within
    // load().
    b.load(R"({"appId": "g", "zoneId": "z2"})");
    a.present();
    // Only the zone of the adapter that presents is shown, although both are loaded.
    EXPECT_EQ(unity.zones, (Strings{"z1"}));
    unity.delegate()->onUnityAdsWillShow();
    unity.delegate()->onUnityAdsVideoCompleted(false);
    unity.delegate()->onUnityAdsWillHide();
    // Set before the hide is reported, because that report is the moment at which the remaining
    // adapters learn whether there are more ads.
    unity.canShowAds = false;
    unity.delegate()->onUnityAdsDidHide();
    EXPECT_EQ(showing.all, (Strings{"ready", "shown", "hidden 2"}));
    EXPECT_EQ(waiting.all, (Strings{"ready", "not ready"}));
    // A refused show is hidden without completion.
    unity.canShowAds = true;
    unity.refuseShow = true;
    b.present();
    // The caller gets an end to its present() even if the network never starts the ad.
    EXPECT_EQ(waiting.all.back(), "hidden 0");
}

TEST_F(AdsSdkTest, UnityWaitsAMinuteForAnAd) {
    UnityAdsNetwork& unity = UnityAdsNetwork::shared();
    unity.scripted = true;
    Reports reports;
    qcs::ads::UnityAdsSdk a;
    a.setDelegate(&reports);
    a.load(R"({"appId": "g", "zoneId": "z"})");
    runFor(qcs::ads::UnityAdsSdk::WAIT_SECONDS - 0.1);
    EXPECT_TRUE(reports.all.empty());
    // An ad turns up without a fetch report from the network. The adapter must therefore look
    // again by itself when its wait ends, and it answers "ready" here instead of "not ready".
    unity.canShowAds = true;
    runFor(0.2);
    EXPECT_EQ(reports.all, (Strings{"ready"}));
}

// The network plays one ad at a time and its reports name no adapter, so one adapter holds the
// active role and receives them. A present() while the role is taken is ignored.
TEST_F(AdsSdkTest, VungleFirstPresentWinsTheActiveRole) {
    VungleNetwork& vungle = VungleNetwork::shared();
    vungle.playable = true;
    Reports first, second;
    qcs::ads::VungleSdkAdapter a, b;
    a.setDelegate(&first);
    b.setDelegate(&second);
    a.load(R"({"appId": "v1"})");
    // The first load has started the network with its own app id, so this configuration is not
    // parsed and bad text does no harm.
    b.load("not even read");
    EXPECT_EQ(vungle.starts, 1);
    a.present();
    b.present();
    vungle.delegate()->onVungleWillShow();
    // Closed into the store page: completion when the page closes.
    vungle.delegate()->onVungleWillClose(false, true);
    // The ad is closed but the store page is open, so no "hidden" may come yet.
    EXPECT_EQ(first.all, (Strings{"ready", "shown"}));
    vungle.delegate()->onVungleProductSheetWillClose();
    // The result is a completed ad, although the first argument of the close was false. The second
    // ad below closes with the same false but without a store page and ends in "hidden 0".
    EXPECT_EQ(first.all, (Strings{"ready", "shown", "hidden 2"}));
    EXPECT_EQ(second.all, (Strings{"ready"}));
    // The role is free again: the next present takes it.
    b.present();
    vungle.delegate()->onVungleWillShow();
    vungle.delegate()->onVungleWillClose(false, false);
    EXPECT_EQ(second.all, (Strings{"ready", "shown", "hidden 0"}));
}

TEST_F(AdsSdkTest, VunglePollsForACachedAd) {
    Reports reports;
    qcs::ads::VungleSdkAdapter a;
    a.setDelegate(&reports);
    a.load(R"({"appId": "v1"})");
    // The timer belongs to the shared delegate and runs as long as an adapter is waiting for an
    // ad.
    EXPECT_TRUE(qcs::ads::GlobalVungleDelegate::shared()->isTimerActive());
    // The first poll finds nothing cached and says so. It does not end the waiting, as the last
    // check of this test shows.
    runFor(qcs::ads::GlobalVungleDelegate::POLL_SECONDS + 0.1);
    EXPECT_EQ(reports.all, (Strings{"not ready"}));
    a.present();
    EXPECT_EQ(reports.all.back(), "hidden 0") << "the network has no ad";
    // Taking the delegate away also takes the adapter off the shared list, and with nobody left
    // the polling stops.
    a.setDelegate(nullptr);
    EXPECT_FALSE(qcs::ads::GlobalVungleDelegate::shared()->isTimerActive()) << "no adapter waits any more";
}

// This build's networks have no ads: a placement they fill fails at once.
TEST_F(AdsSdkTest, UnscriptedNetworksFailWithinATurn) {
    // Vungle is not in this list because it answers at its next poll and not within a turn.
    for (const std::string& row : {config("MoPub", R"({"zoneId": "u"})"),
                                   config("AdColony", R"({"appId": "a", "zoneId": "z"})"),
                                   config("UnityAds", R"({"appId": "a", "zoneId": "z"})")}) {
        // Each network starts once per process, so without the reset leftovers of an earlier row
        // could answer for this one.
        resetNetworks();
        listener.all.clear();
        lang::Ptr<AdsSdkView> view = makeView();
        view->load(sdkAd("interstitial", row));
        loop.turn(false);
        EXPECT_EQ(listener.all, (Strings{"state 4"})) << row;
    }
}

// A view may be reused for any description that has an sdkConfig. The value is not examined ("x"
// is no JSON) and the ad type may differ from the one the view was made for.
TEST_F(AdsSdkTest, FactoryMakesTheNetworkView) {
    qcs::ads::Ad ad;
    ad.description = sdkAd("banner", "[]");
    lang::Ptr<View> made = qcs::ads::ViewFactory::createView("P", &listener, ad, nullptr, nullptr);
    ASSERT_NE(dynamic_cast<AdsSdkView*>(made.get()), nullptr);
    EXPECT_TRUE(made->reuseTest(sdkAd("interstitial", "x")));
    EXPECT_FALSE(made->reuseTest({{"type", "otherSDK"}, {"adType", "banner"}}));
}

// The networks as the ad networks' file declares them, each network left
// unscripted: what the game meets when a tester writes the file.
class AdNetworkFileTest : public AdsSdkTest {
protected:
    // Loads a configuration text as if it had been read from the file. On a failed ASSERT the test
    // itself goes on, with no ads declared.
    void configure(const std::string& json) {
        std::string error;
        ASSERT_TRUE(AdNetworkScript::parse(json, &error)) << error;
    }
    // Returns right after load(). The answer may still be outstanding, so a test has to run the
    // loop for the declared delay before it expects a state.
    lang::Ptr<AdsSdkView> loaded(const std::string& sdk, const std::string& networkConfig, bool rewardable = false,
                                 const std::string& adType = "interstitial") {
        lang::Ptr<AdsSdkView> view = makeView();
        view->load(sdkAd(adType, config(sdk, networkConfig), rewardable));
        return view;
    }
};

TEST_F(AdNetworkFileTest, BadConfigurationIsRefusedWithItsReasonAndEveryPlacementFails) {
    struct Row {
        const char* text;
        const char* reason;
    };
    // Each row breaks a single rule, and the reason is looked for as a part of the error, so the
    // message may say more. The delay rows cover a value below the range, one far above it and one
    // that is no number.
    const std::vector<Row> rows = {
        {"{", "not JSON"},
        {"[]", "not a JSON object"},
        {R"({"Nowhere": {}})", "unknown ad network \"Nowhere\""},
        {R"({"MoPub": []})", "MoPub is not an object of placements"},
        {R"({"MoPub": {"u": "ready"}})", "placement \"u\" is not an object"},
        {R"({"MoPub": {"u": {}}})", "placement \"u\" has no \"outcome\""},
        {R"({"MoPub": {"u": {"outcome": "maybe"}}})", "unknown outcome \"maybe\""},
        {R"({"MoPub": {"u": {"outcome": 1}}})", "\"outcome\" is not a text"},
        {R"({"MoPub": {"u": {"outcome": "ready", "delay": -1}}})", "not between 0 and 86400"},
        {R"({"MoPub": {"u": {"outcome": "ready", "delay": 1e300}}})", "not between 0 and 86400"},
        {R"({"MoPub": {"u": {"outcome": "ready", "delay": "2"}}})", "\"delay\" is not a number"},
        {R"({"MoPub": {"u": {"outcome": "ready", "rewarded": "yes"}}})", "\"rewarded\" is not true or false"},
        {R"({"MoPub": {"u": {"outcome": "ready", "wait": 2}}})", "unknown member \"wait\""},
        // One bad placement refuses the good ones beside it.
        {R"({"MoPub": {"u": {"outcome": "ready"}}, "Vungle": {"v": {"outcome": "late"}}})", "unknown outcome"},
    };
    for (const Row& row : rows) {
        resetNetworks();
        listener.all.clear();
        std::string error;
        EXPECT_FALSE(AdNetworkScript::parse(row.text, &error)) << row.text;
        EXPECT_NE(error.find(row.reason), std::string::npos) << row.text << " gave: " << error;
        // A refused text leaves nothing behind, not even the valid placements it contained.
        EXPECT_TRUE(AdNetworkScript::placements("MoPub").empty()) << row.text;
        lang::Ptr<AdsSdkView> view = loaded("MoPub", R"({"zoneId": "u"})");
        loop.turn(false);
        // The game then meets a network without ads: the placement fails within a turn.
        EXPECT_EQ(listener.all, (Strings{"state 4"})) << row.text;
    }
}

TEST_F(AdNetworkFileTest, TheFileInTheAppDataFolderIsReadAndABadOneIsRefused) {
    testing_support::TempDir dir;
    // The root is process-wide, so it is put back at the end for the tests that follow.
    const std::string savedRoot = io::getAppDataRoot();
    io::setAppDataRoot(dir.path() + "/");
    // Replaces the file and forgets the configuration, so the next use reads the new text. The
    // stream is a temporary that closes at the end of its statement, before anything can read the
    // file.
    auto write = [&](const std::string& text) {
        std::ofstream(dir.file(AdNetworkScript::FILE_NAME), std::ios::binary | std::ios::trunc) << text;
        AdNetworkScript::clear();
    };
    write(R"({"MoPub": {"unit-1": {"outcome": "ready", "delay": 0.5}}})");
    lang::Ptr<AdsSdkView> banner = loaded("MoPub", R"({"zoneId": "unit-1"})", false, "banner");
    // The file has been found and its delay is running; without a configuration a banner would
    // have failed instead.
    EXPECT_TRUE(listener.all.empty());
    runFor(0.6);
    EXPECT_EQ(listener.all, (Strings{"state 3"}));

    // Cut short, and larger than a configuration can be: refused, no ads.
    std::string error;
    // The second text is well-formed JSON padded with blanks beyond the limit, so its size is the
    // sole reason to refuse it.
    for (const std::string& text : {std::string(R"({"MoPub": {"unit-1": {"outc)"),
                                    R"({"MoPub": {)" + std::string(AdNetworkScript::MAX_FILE_BYTES, ' ') + "}}"}) {
        write(text);
        EXPECT_FALSE(AdNetworkScript::load(dir.file(AdNetworkScript::FILE_NAME), &error));
        EXPECT_NE(error.find(dir.file(AdNetworkScript::FILE_NAME)), std::string::npos) << "names the file";
        EXPECT_EQ(AdNetworkScript::find("MoPub", "unit-1"), nullptr);
    }
    // A folder where the file would be, and no file at all: no ads, no crash.
    EXPECT_FALSE(AdNetworkScript::load(dir.path(), &error));
    EXPECT_TRUE(AdNetworkScript::load(dir.file("missing.json"), &error));
    EXPECT_TRUE(AdNetworkScript::placements("MoPub").empty());
    io::setAppDataRoot(savedRoot);
}

TEST_F(AdNetworkFileTest, AdColonyZonesAnswerAfterTheirDelayAndTheWaitEndsInNotReady) {
    configure(R"({"AdColony": {"z1": {"outcome": "ready", "delay": 2},
                               "z2": {"outcome": "fail", "delay": 1},
                               "z3": {"outcome": "ready", "delay": 90}}})");
    Reports first, second, third;
    qcs::ads::AdColonySdk a, b, c;
    a.setDelegate(&first);
    b.setDelegate(&second);
    c.setDelegate(&third);
    // This first load configures the network with all three zones and starts their delays; the two
    // loads below attach to zones that are already counting.
    a.load(R"({"appId": "app", "zoneId": "z1, z2,,z3"})");
    EXPECT_EQ(AdColonyNetwork::shared().zones, (Strings{"z1", "z2", "z3"}));
    b.load(R"({"appId": "app", "zoneId": "z2"})");
    c.load(R"({"appId": "app", "zoneId": "z3"})");
    // The times from here add up: 0.9 s, then 1.1 s, past the 1 s of z2, then 2.1 s, past the 2 s
    // of z1.
    runFor(0.9);
    EXPECT_TRUE(first.all.empty() && second.all.empty() && third.all.empty());
    runFor(0.2);
    EXPECT_EQ(second.all, (Strings{"not ready"}));
    EXPECT_TRUE(first.all.empty());
    runFor(1);
    EXPECT_EQ(first.all, (Strings{"ready"}));
    // z3 answers after the adapter's wait: the wait says not ready first.
    runFor(qcs::ads::AdColonySdk::WAIT_SECONDS - 2.2);
    // The runs now total the wait less 0.1 s, and the next one goes 0.1 s beyond it. The zone's
    // own answer would come at 90 s.
    EXPECT_EQ(third.all, (Strings{}));
    runFor(0.2);
    EXPECT_EQ(third.all, (Strings{"not ready"}));
    EXPECT_EQ(first.all, (Strings{"ready"})) << "an answered zone ignores the wait";
}

TEST_F(AdNetworkFileTest, AFailedUnityFetchFansOutToEveryWaitingPlacement) {
    // z2 declares no delay and would fail at once by itself, yet it has to wait for the 3 s of z1,
    // because a fetch has one result for the whole network.
    configure(R"({"UnityAds": {"z1": {"outcome": "fail", "delay": 3}, "z2": {"outcome": "fail"}}})");
    lang::Ptr<AdsSdkView> a = loaded("UnityAds", R"({"appId": "g", "zoneId": "z1"})");
    lang::Ptr<AdsSdkView> b = loaded("UnityAds", R"({"appId": "g", "zoneId": "z2"})");
    runFor(2.9);
    EXPECT_TRUE(listener.all.empty()) << "the network answers for all zones at once";
    runFor(0.2);
    // Both views report to the same listener, so the two entries are one failure each.
    EXPECT_EQ(listener.all, (Strings{"state 4", "state 4"}));
    EXPECT_EQ(UnityAdsNetwork::shared().starts, 1);
}

// With a network declared in the file, no test code plays the ad. One turn after show() it has
// been shown, ended and hidden, and "rewarded" decides between 100 and 0.
TEST_F(AdNetworkFileTest, RewardedCompletionFollowsTheFile) {
    struct Row {
        bool watched;
        Strings expected;
    };
    for (const Row& row : {Row{true, {"state 3", "state 1", "progress 100 A1", "state 0"}},
                           Row{false, {"state 3", "state 1", "progress 0 A1", "state 0"}}}) {
        resetNetworks();
        listener.all.clear();
        configure(std::string(R"({"UnityAds": {"z": {"outcome": "ready", "delay": 1, "rewarded": )") +
                  (row.watched ? "true" : "false") + "}}}");
        lang::Ptr<AdsSdkView> view = loaded("UnityAds", R"({"appId": "g", "zoneId": "z"})", true);
        // Just past the declared delay of 1 s, so the ad is ready to show.
        runFor(1.1);
        ASSERT_TRUE(view->show());
        loop.turn(false);
        EXPECT_EQ(listener.all, row.expected);
        EXPECT_FALSE(view->isVisible());
    }
}

// Both adapters wait for the same app id and both become ready when it answers, but just one ad
// can play.
TEST_F(AdNetworkFileTest, TheFirstVunglePresentTakesTheActiveRole) {
    configure(R"({"Vungle": {"v1": {"outcome": "ready", "delay": 0.5}}})");
    Reports first, second;
    qcs::ads::VungleSdkAdapter a, b;
    a.setDelegate(&first);
    b.setDelegate(&second);
    a.load(R"({"appId": "v1"})");
    b.load(R"({"appId": "v1"})");
    runFor(0.6);
    EXPECT_EQ(first.all, (Strings{"ready"}));
    EXPECT_EQ(second.all, (Strings{"ready"}));
    a.present();
    b.present();
    // The whole ad of the first adapter runs in this turn, and the second present() came before
    // it, while the role was still taken.
    loop.turn(false);
    EXPECT_EQ(first.all, (Strings{"ready", "shown", "hidden 2"}));
    EXPECT_EQ(second.all, (Strings{"ready"})) << "the second present found the role taken";
}

// A placement that loads but whose play never shows is hidden without
// completion: the placement fails, never stays on screen.
TEST_F(AdNetworkFileTest, StuckPlacementsAreReportedHidden) {
    // All four networks are declared at once, so the passes below need no reset: each uses a
    // network the others do not touch.
    configure(R"({"AdColony": {"z": {"outcome": "stuck"}}, "MoPub": {"u": {"outcome": "stuck"}},
                  "UnityAds": {"z": {"outcome": "stuck"}}, "Vungle": {"v": {"outcome": "stuck"}}})");
    for (const auto& [sdk, networkConfig] : std::vector<std::pair<std::string, std::string>>{
             {"AdColony", R"({"appId": "a", "zoneId": "z"})"},
             {"MoPub", R"({"zoneId": "u"})"},
             {"UnityAds", R"({"appId": "g", "zoneId": "z"})"},
             {"Vungle", R"({"appId": "v"})"}}) {
        listener.all.clear();
        lang::Ptr<AdsSdkView> view = loaded(sdk, networkConfig, true);
        loop.turn(false);
        // The load itself works and, without a delay, is answered within a turn. The trouble
        // starts with the showing.
        ASSERT_EQ(listener.all, (Strings{"state 3"})) << sdk;
        view->show();
        loop.turn(false);
        // No "state 1" and, although the placement is rewardable, no progress: an ad that was
        // never seen must not count as watched, not even in part.
        EXPECT_EQ(listener.all, (Strings{"state 3", "state 4"})) << sdk;
        EXPECT_FALSE(view->isVisible()) << sdk;
    }
}

}  // namespace
