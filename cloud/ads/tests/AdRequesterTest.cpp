// Ad requests and tracking against the local cloud's ads service, over real
// HTTP: the exact form the service receives, the flattened description, the
// passback token, the direct-ad counter and every failure path.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cloud/ads/AdRequester.h"
#include "cloud/ads/tests/AdsTestSupport.h"
#include "cloud/core/DeviceId.h"
#include "engine/lang/event/Events.h"
#include "testing/EventPump.h"
#include "testing/LogCapture.h"

namespace {

using ads_test::AdsFixture;
using ads_test::ManualClock;
using ads_test::names;
using localcloud::CloudRecord;
using localcloud::ScriptedAnswer;
using qcs::ads::AdRequester;
using qcs::ads::Config;
using qcs::ads::Description;
using nlohmann::json;

// One stateChanged event. The fields are copies, because the event passes references that need not
// last beyond the call.
struct StateReport {
    std::string placement;
    AdRequester::State state;
    Description description;
};
struct TrackingReport {
    std::string placement, path;
    bool succeeded;
    std::string voucher;
};

// Records the events of the requesters that a test makes, in the order they arrive. All requesters
// of a test share one config, and with it the session, the screen size and the direct-ad counter.
class AdRequesterTest : public ::testing::Test, public AdsFixture {
protected:
    // The clock is declared before config, so it already exists when its function is handed over
    // here.
    AdRequesterTest() : config(new Config(identity, clock.function())) {}

    // Makes a requester whose two events are appended to states and tracking. The links are kept
    // in the fixture so that the listening lasts for the whole test, and several requesters may
    // report into the same lists.
    lang::Ptr<AdRequester> requester(const std::string& placement) {
        lang::Ptr<AdRequester> r(new AdRequester(placement, config));
        links.push_back(lang::event::listen(r->stateChanged, [this](const std::string& p, AdRequester::State s,
                                                                     const Description& d) {
            states.push_back({p, s, d});
        }));
        links.push_back(lang::event::listen(r->trackingDone, [this](const std::string& p, const std::string& path,
                                                                     bool ok, std::string voucher) {
            tracking.push_back({p, path, ok, voucher});
        }));
        return r;
    }
    // Runs a fetch as the ads worker would and delivers its events.
    void fetch(AdRequester& r, int w = 0, int h = 0, bool passback = false) {
        // A fetch posts LOADING and then one final state, so two entries more than before mean it
        // is over. Counting from the present size lets a test fetch repeatedly without clearing
        // the list.
        const size_t before = states.size();
        r.fetch(w, h, passback);
        // The events are delivered while the pump runs, not inside fetch(). A failed ASSERT leaves
        // this helper but not the test that called it.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return states.size() >= before + 2; }));
    }
    // The requests that reached the ad endpoint so far, oldest first. A request repeated with a
    // new token counts as a second record.
    std::vector<CloudRecord> adRequests() { return cloud.journal("/ads/1.0/ad"); }
    std::string form(const CloudRecord& r, const std::string& name) { return r.formParam(name); }

    ManualClock clock;
    lang::Ptr<Config> config;
    std::vector<lang::Ptr<lang::event::Link>> links;
    std::vector<StateReport> states;
    std::vector<TrackingReport> tracking;
};

TEST_F(AdRequesterTest, TheFirstRequestCarriesTheDeviceFieldsInOrder) {
    ads().setPlacement("Banner", {{"type", "image"}, {"adId", "A1"}});
    lang::Ptr<AdRequester> r = requester("Banner");
    fetch(*r);
    auto records = adRequests();
    ASSERT_EQ(records.size(), 1u);
    const CloudRecord& first = records[0];
    std::vector<std::string> expected = {"did", "mn", "sw", "sh", "nt", "av", "ia", "cs", "si", "ctx"};
    // Without a network type the form has no "nt" at all, not an empty one. It is the fifth name,
    // index 4.
    if (qcs::ads::getNetworkType().empty()) expected.erase(expected.begin() + 4);
    EXPECT_EQ(names(first.form), expected);
    EXPECT_EQ(form(first, "did"), qcs::getDeviceId());
    EXPECT_EQ(form(first, "mn"), "Tessel");
    EXPECT_EQ(form(first, "sw"), std::to_string(config->getScreenWidth()));
    EXPECT_EQ(form(first, "sh"), std::to_string(config->getScreenHeight()));
    EXPECT_EQ(form(first, "av"), "video=1.2,interstitial=1.0,rm=1.0,vast=1.0,sdk=1.13.4");
    EXPECT_EQ(form(first, "ia"), "");
    EXPECT_EQ(json::parse(form(first, "cs")),
              json({{"bundleId", qcs::ads::getBundleIdentifier()}, {"ppi", "320"}}));
    EXPECT_EQ(form(first, "si"), "1");
    EXPECT_EQ(form(first, "ctx"), "Banner");
    EXPECT_EQ(first.header("Content-Type"), "application/x-www-form-urlencoded");
    // The getter returns the whole header line; the 12 characters cut off are "User-Agent: ".
    EXPECT_EQ(first.header("User-Agent"), AdRequester::getUserAgentHeader().substr(12));
    EXPECT_FALSE(first.header("X-Access-Token").empty());
    EXPECT_EQ(identity->levelsAsked().back(), 1);

    // A session started 90.5 s earlier adds "sd" after "cs"; a size adds vw, vh.
    config->startSession();
    // The clock counts milliseconds, so no real time passes here.
    clock.advance(90500);
    fetch(*r, 320, 50);
    records = adRequests();
    ASSERT_EQ(records.size(), 2u);
    // The list ends in cs, si, ctx, so two places before the end is right after "cs". This stays
    // true whether or not "nt" was erased, which a fixed index from the front would not.
    expected.insert(expected.end() - 2, "sd");
    expected.insert(expected.end(), {"vw", "vh"});
    EXPECT_EQ(names(records[1].form), expected);
    // Sent in whole seconds: 90500 ms is 90.5 s and goes out as 90.
    EXPECT_EQ(form(records[1], "sd"), "90");
    EXPECT_EQ(form(records[1], "vw"), "320");
    EXPECT_EQ(form(records[1], "vh"), "50");
}

TEST_F(AdRequesterTest, EveryFetchPostsLoadingAndOneFinalStateWithTheFlattenedAnswer) {
    // One key for each kind of JSON value, to fix how each is turned into the text a Description
    // holds.
    ads().setPlacement("Banner", {{"type", "image"},
                                  {"n", 5},
                                  {"f", 0.5},
                                  {"b", true},
                                  {"z", nullptr},
                                  {"o", {{"a", 1}, {"b", "x"}}},
                                  {"arr", {1, "s"}},
                                  {"s", "text"}});
    lang::Ptr<AdRequester> r = requester("Banner");
    EXPECT_EQ(r->getState(), AdRequester::NONE);
    fetch(*r);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].state, AdRequester::LOADING);
    // LOADING is posted before there is an answer, so it has nothing to describe.
    EXPECT_TRUE(states[0].description.empty());
    EXPECT_EQ(states[1].placement, "Banner");
    EXPECT_EQ(states[1].state, AdRequester::LOADED);
    EXPECT_EQ(r->getState(), AdRequester::LOADED);
    // Strings come through without their quotes, numbers and booleans as their JSON text, null as
    // the word "null", and an object or array as compact JSON in a single value instead of one key
    // for each member.
    const Description expected = {{"type", "image"}, {"n", "5"},     {"f", "0.5"},     {"b", "true"},
                                  {"z", "null"},     {"o", R"({"a":1,"b":"x"})"}, {"arr", R"([1,"s"])"},
                                  {"s", "text"}};
    EXPECT_EQ(states[1].description, expected);

    // An answer without "type" is "no ad": FAILED with its keys.
    ads().setPlacement("Banner", nullptr);
    fetch(*r);
    ASSERT_EQ(states.size(), 4u);
    EXPECT_EQ(states[3].state, AdRequester::FAILED);
    // The service's no-ad answer still reaches the listener, unlike a broken answer, whose
    // description is empty.
    EXPECT_EQ(states[3].description, (Description{{"nextAvailableSeconds", "300"}}));
}

TEST_F(AdRequesterTest, APassbackTokenIsSentAsPiAndKeptForLaterRequests) {
    // The third argument is what the service answers once a request carries the passback token.
    ads().setPlacement("Inter", {{"type", "video"}, {"passback", "P1"}}, {{"type", "image"}, {"adId", "back"}});
    lang::Ptr<AdRequester> r = requester("Inter");
    fetch(*r);
    EXPECT_EQ(states.back().description.at("passback"), "P1");
    fetch(*r, 0, 0, true);
    EXPECT_EQ(states.back().description.at("adId"), "back");
    fetch(*r);
    // The passback answer had no token: a second passback fetch sends none.
    fetch(*r, 0, 0, true);
    auto records = adRequests();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].formParams("pi"), std::vector<std::string>{});
    // The token from the first answer is sent by the second fetch, which asks for the passback.
    EXPECT_EQ(records[1].formParams("pi"), std::vector<std::string>{"P1"});
    EXPECT_EQ(names(records[1].form).back(), "pi");
    // The third fetch is a plain one and still repeats P1: the token stays with the requester
    // after the passback fetch that took it up.
    EXPECT_EQ(records[2].formParams("pi"), std::vector<std::string>{"P1"});
    EXPECT_EQ(records[3].formParams("pi"), std::vector<std::string>{});
}

// The counter lives in the shared config, so an ad loaded by one placement changes what the others
// send as "si".
TEST_F(AdRequesterTest, DirectAdsRaiseTheCounterOfEveryPlacement) {
    ads().setPlacement("Direct", {{"type", "image"}, {"category", "direct-ad"}});
    ads().setPlacement("Network", {{"type", "image"}, {"category", "network"}});
    ads().setPlacement("NoAd", {{"category", "direct-ad"}});
    lang::Ptr<AdRequester> direct = requester("Direct"), network = requester("Network"), none = requester("NoAd");
    fetch(*direct);
    fetch(*network);
    fetch(*none);  // no "type": not counted
    fetch(*direct);
    fetch(*network);
    std::vector<std::string> si;
    for (const CloudRecord& r : adRequests()) si.push_back(r.formParam("si"));
    // Each request sends the counter as it stood before its own answer. The first direct ad sends
    // 1 and raises it to 2; the network ad and the answer without a type send 2 and leave it
    // there; the second direct ad sends 2 and raises it to 3, which the last request sends.
    EXPECT_EQ(si, (std::vector<std::string>{"1", "2", "2", "2", "3"}));
}

TEST_F(AdRequesterTest, AFetchWhileOneRunsIsDropped) {
    ads().setPlacement("Banner", {{"type", "image"}});
    // The delay keeps the first request open long enough for the second call to meet it.
    cloud.script("POST", "/ads/1.0/ad", {ScriptedAnswer::slow(std::chrono::milliseconds(800))});
    lang::Ptr<AdRequester> r = requester("Banner");
    // fetch() blocks until the answer is there, so it runs on its own thread while this one pumps.
    // The lambda holds its own reference to the requester.
    std::thread worker([r] { r->fetch(0, 0, false); });
    // Once the service has the request, the first fetch is surely under way, and the call below
    // cannot get in ahead of it.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !cloud.journal("/ads/1.0/ad").empty(); }));
    EXPECT_EQ(r->getState(), AdRequester::LOADING);
    r->fetch(0, 0, false);
    worker.join();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return states.size() >= 2; }));
    // A few more frames give events of a second fetch, had there been one, time to arrive before
    // the counts are checked.
    testing_support::pumpFrames(3);
    EXPECT_EQ(adRequests().size(), 1u);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[1].state, AdRequester::LOADED);
}

TEST_F(AdRequesterTest, FailuresEndInFailedWithAnEmptyDescriptionAndALogLine) {
    ads().setPlacement("Banner", {{"type", "image"}});
    auto failures = cloud_test::scriptedFailures();
    failures.push_back({"not json", {ScriptedAnswer::code(200, "<html>")}, 0});
    // Valid JSON that even contains the text "type", but as an array element and not as a key.
    failures.push_back({"not an object", {ScriptedAnswer::code(200, R"(["type"])")}, 0});
    failures.push_back({"empty", {ScriptedAnswer::code(200, "")}, 0});
    lang::Ptr<AdRequester> r = requester("Banner");
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        states.clear();
        testing_support::LogCapture log;
        cloud.script("POST", "/ads/1.0/ad", f.answers);
        // Fits the request timeout to the scripted answers until the end of this pass.
        cloud_test::TimeoutFor timeout(f.answers);
        fetch(*r);
        ASSERT_EQ(states.size(), 2u);
        EXPECT_EQ(states[1].state, AdRequester::FAILED);
        EXPECT_TRUE(states[1].description.empty());
        EXPECT_TRUE(log.contains("Ads/Ad", 1, "Banner failed: "));
        // An empty script hands the path back to the normal service, so the fetch that follows
        // gets the placement's real answer. It also shows that a failure does not leave the
        // requester stuck.
        cloud.script("POST", "/ads/1.0/ad", {});
        // The next fetch loads again.
        fetch(*r);
        EXPECT_EQ(states.back().state, AdRequester::LOADED);
    }
}

// Tracking succeeds on the HTTP answer alone. The body is looked at just for a voucher, so a body
// that is no JSON, or a voucher id that is no string, gives an empty voucher and not a failure.
TEST_F(AdRequesterTest, TrackingAnswers) {
    struct Case {
        const char* name;
        std::vector<ScriptedAnswer> answers;
        bool succeeded;
        std::string voucher;
    };
    std::vector<Case> cases = {
        {"OK", {ScriptedAnswer::service()}, true, ""},
        {"a voucher", {ScriptedAnswer::code(200, R"({"voucher": {"id": "V7"}})")}, true, "V7"},
        {"a voucher id that is no string", {ScriptedAnswer::code(200, R"({"voucher": {"id": 7}})")}, true, ""},
        {"no JSON", {ScriptedAnswer::code(200, "thanks")}, true, ""},
    };
    // The failures shared with the other cloud tests must each end in a failed report without a
    // voucher.
    for (const auto& f : cloud_test::scriptedFailures()) cases.push_back({f.name, f.answers, false, ""});
    lang::Ptr<AdRequester> r = requester("Banner");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tracking.clear();
        testing_support::LogCapture log;
        cloud.script("POST", "/ads/1.0/track/image", c.answers);
        cloud_test::TimeoutFor timeout(c.answers);
        r->trackImage("A1");
        // The report comes through the event pump, so it is not there yet when trackImage()
        // returns.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !tracking.empty(); }));
        EXPECT_EQ(tracking[0].placement, "Banner");
        EXPECT_EQ(tracking[0].path, "track/image");
        EXPECT_EQ(tracking[0].succeeded, c.succeeded);
        EXPECT_EQ(tracking[0].voucher, c.voucher);
        // Checks both directions: a failure writes the log line and a success does not.
        EXPECT_EQ(log.contains("Ads/Ad", 1, "track/image for Banner failed: "), !c.succeeded);
        cloud.script("POST", "/ads/1.0/track/image", {});
    }
}

TEST_F(AdRequesterTest, TrackingFormsCarryTheContextUnderTheDeviceValuesAndTheScreen) {
    ads().setReward("V-ad", "V9");
    lang::Ptr<AdRequester> r = requester("Banner");
    // Two of these keys clash with values the requester fills in itself. "ppi" and "width" must
    // lose to the device's 320 and the real screen width, while "level" has no rival and goes
    // through.
    r->setContext({{"ppi", "1"}, {"level", "7"}, {"width", "5"}});
    // A percentage of -1 leaves "percentComplete" out of the form.
    r->trackVideo("V-ad", -1);
    r->trackVideo("V-ad", 100);
    r->trackLink("L1");
    // The second argument goes out as "percentComplete"; the call above, without it, sends none.
    r->trackLink("L1", 3);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return tracking.size() == 4; }));
    auto videos = cloud.journal("/ads/1.0/track/video");
    auto links = cloud.journal("/ads/1.0/track/link");
    ASSERT_EQ(videos.size(), 2u);
    ASSERT_EQ(links.size(), 2u);
    // The names are compared as a list, so their order in the form is checked as well.
    EXPECT_EQ(names(videos[0].form), (std::vector<std::string>{"ctx", "did", "adId", "cs"}));
    EXPECT_EQ(names(videos[1].form), (std::vector<std::string>{"ctx", "did", "adId", "percentComplete", "cs"}));
    EXPECT_EQ(videos[1].formParam("percentComplete"), "100");
    EXPECT_EQ(names(links[0].form), (std::vector<std::string>{"ctx", "did", "linkId", "cs"}));
    EXPECT_EQ(links[1].formParam("percentComplete"), "3");
    EXPECT_EQ(json::parse(links[0].formParam("cs")),
              json({{"bundleId", qcs::ads::getBundleIdentifier()},
                    {"ppi", "320"},
                    {"level", "7"},
                    {"width", std::to_string(config->getScreenWidth())},
                    {"height", std::to_string(config->getScreenHeight())}}));
    // Only the complete rewarded video gives its voucher.
    EXPECT_EQ(tracking[0].voucher, "");
    EXPECT_EQ(tracking[1].voucher, "V9");
    EXPECT_EQ(ads().tracked().size(), 4u);
}

TEST_F(AdRequesterTest, AnEmptyIdSendsNothingAndPostsNothing) {
    testing_support::LogCapture log;
    lang::Ptr<AdRequester> r = requester("Banner");
    r->trackImage("");
    r->trackVideo("", 50);
    // Lets a wrongly posted event arrive before the lists are checked for being empty.
    testing_support::pumpFrames(3);
    EXPECT_TRUE(tracking.empty());
    EXPECT_TRUE(cloud.journal("/ads/1.0/track").empty());
    EXPECT_TRUE(log.contains("Ads/Ad", 1, "track/image called with an empty id"));
    EXPECT_TRUE(log.contains("Ads/Ad", 1, "track/video called with an empty id"));
}

TEST_F(AdRequesterTest, AStaleTokenIsRenewedOnceAndTheRequestRepeated) {
    ads().setPlacement("Banner", {{"type", "image"}});
    // The service refuses this token with 401, and the requester must get a new one by itself; the
    // test calls fetch just once.
    identity->setAccessToken("stale");
    lang::Ptr<AdRequester> r = requester("Banner");
    fetch(*r);
    // The listener sees the result of the repeat and no sign of the refusal.
    EXPECT_EQ(states.back().state, AdRequester::LOADED);
    auto records = adRequests();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].status, 401);
    EXPECT_EQ(records[1].status, 200);
    // The repeat sends the same form.
    EXPECT_EQ(records[0].body, records[1].body);
}

}  // namespace
