// The form parameters of the ad requests: the device values, the customer
// and placement merges, the session time and the direct-ad counter.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cloud/ads/Config.h"
#include "cloud/ads/tests/AdsTestSupport.h"
#include "cloud/core/CloudServiceException.h"
#include "testing/LogCapture.h"

namespace {

using ads_test::AdsFixture;
using ads_test::ManualClock;
using qcs::ads::Config;
using Map = std::map<std::string, std::string>;

// Gives the first value under the name. A marker stands for a missing parameter, so that it can't
// be mistaken for one sent with an empty value.
std::string valueOf(const qcs::ParameterList& list, const std::string& name) {
    for (const auto& [key, value] : list)
        if (key == name) return value;
    return "<absent>";
}

// The cs parameter is a JSON object of strings. If it is missing, the marker from valueOf is no
// JSON and the parse throws, which fails the test.
Map csOf(const qcs::ParameterList& list) {
    return nlohmann::json::parse(valueOf(list, "cs")).get<Map>();
}

// Config takes its time from the manual clock, so the session tests move time by advance() and
// never wait. The identity and the platform come from AdsFixture.
class ConfigTest : public ::testing::Test, public AdsFixture {
protected:
    lang::Ptr<Config> make() { return new Config(identity, clock.function()); }
    Map defaults() { return {{"bundleId", qcs::ads::getBundleIdentifier()}, {"ppi", "320"}}; }
    ManualClock clock;
};

TEST_F(ConfigTest, ANullIdentityIsRefusedWithTheCloudError) {
    // The capture has to be in place before the constructor runs, as the message is logged on the
    // way to the throw.
    testing_support::LogCapture log;
    try {
        Config config(nullptr);
        ADD_FAILURE() << "made";
    } catch (const qcs::CloudServiceException& e) {
        EXPECT_STREQ(e.what(), "Identity cannot be null when creating Ads manager");
    }
    EXPECT_TRUE(log.contains("Ads/Config", 1, "Identity cannot be null when creating Ads manager"));
}

TEST_F(ConfigTest, TheDeviceDefaultsAreReadOnceAndCarryTheIdentifierOnlyWithConsent) {
    // This first read fills the values kept for the process, without consent and so without an
    // identifier.
    EXPECT_EQ(Config::getDefaultCustomerParameters(), defaults());
    // Read once per process: a later consent changes nothing until forgotten.
    platform->advertisingIdentifier = "6D92078A-8246-4BA4-AE5B-76104861E7DC";
    // The identifier and the consent are both there now, yet the kept values are returned until
    // forgetDefaultCustomerParameters() drops them.
    qcs::ads::setAdvertisingTrackingEnabled(true);
    EXPECT_EQ(Config::getDefaultCustomerParameters(), defaults());
    Config::forgetDefaultCustomerParameters();
    Map expected = defaults();
    expected["advertisingId"] = "6D92078A-8246-4BA4-AE5B-76104861E7DC";
    expected["advertisingTracking"] = "true";
    EXPECT_EQ(Config::getDefaultCustomerParameters(), expected);
}

TEST_F(ConfigTest, CustomerParameterMerges) {
    // SET is a call of the game, APPLY is the merge of the device defaults that marks the first
    // fetch. Their order decides which merge rule holds.
    struct Step {
        enum { SET, APPLY } what;
        Map values;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Map cs;  // on top of the device defaults
    };
    // Before the merge, sets pile up and the first value of a key stays: k=1, then k=2 leaves k=1.
    // After it, a set starts again from the defaults: A=1, then B=2 leaves just B. An empty set is
    // the exception and keeps A. In both phases ppi stays the device's 320.
    const std::vector<Case> cases = {
        {"after the first fetch a set adds to the defaults", {{Step::APPLY, {}}, {Step::SET, {{"A", "1"}}}}, {{"A", "1"}}},
        {"a second set after it drops the first",
         {{Step::APPLY, {}}, {Step::SET, {{"A", "1"}}}, {Step::SET, {{"B", "2"}}}},
         {{"B", "2"}}},
        {"before the first fetch the first value of a key stays",
         {{Step::SET, {{"k", "1"}}}, {Step::SET, {{"k", "2"}}}, {Step::APPLY, {}}},
         {{"k", "1"}}},
        {"a device key is never replaced", {{Step::SET, {{"ppi", "1"}, {"x", "y"}}}, {Step::APPLY, {}}}, {{"x", "y"}}},
        {"nor after the first fetch", {{Step::APPLY, {}}, {Step::SET, {{"ppi", "1"}}}}, {}},
        {"an empty set does nothing", {{Step::APPLY, {}}, {Step::SET, {{"A", "1"}}}, {Step::SET, {}}}, {{"A", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lang::Ptr<Config> config = make();
        for (const Step& s : c.steps) {
            if (s.what == Step::SET) config->setCustomerParameters(s.values);
            else config->applyDefaultCustomerParameters();
        }
        Map expected = defaults();
        // insert() leaves existing keys alone, so the expected map keeps the device values as
        // well.
        expected.insert(c.cs.begin(), c.cs.end());
        EXPECT_EQ(csOf(config->getParameters("Banner")), expected);
    }
}

// The placement's a=9 hides the customer's a=1, while b=2 still comes through from the customer
// values. Banner sees neither change.
TEST_F(ConfigTest, APlacementsOwnValuesWinForThatPlacementOnly) {
    lang::Ptr<Config> config = make();
    config->setCustomerParameters({{"a", "1"}, {"b", "2"}});
    config->applyDefaultCustomerParameters();
    config->setPlacementParameters("MainMenuPromo", {{"a", "9"}});
    Map promo = defaults(), plain = defaults();
    promo.insert({{"a", "9"}, {"b", "2"}});
    plain.insert({{"a", "1"}, {"b", "2"}});
    EXPECT_EQ(csOf(config->getParameters("MainMenuPromo")), promo);
    EXPECT_EQ(csOf(config->getParameters("Banner")), plain);
    // An empty map takes the placement's own values away, and a is 1 again.
    config->setPlacementParameters("MainMenuPromo", {});
    EXPECT_EQ(csOf(config->getParameters("MainMenuPromo")), plain);
}

TEST_F(ConfigTest, TheSessionTimeIsWholeSecondsAndTheDirectAdCountOnlyGrows) {
    lang::Ptr<Config> config = make();
    // Without a session there is no sd at all, rather than a 0. The si counter starts at 1.
    EXPECT_EQ(valueOf(config->getParameters("p"), "sd"), "<absent>");
    EXPECT_EQ(valueOf(config->getParameters("p"), "si"), "1");
    config->startSession();
    EXPECT_EQ(valueOf(config->getParameters("p"), "sd"), "0");
    // The clock counts milliseconds: 90500 is 90.5 seconds and is cut to 90, not rounded.
    clock.advance(90500);
    EXPECT_EQ(valueOf(config->getParameters("p"), "sd"), "90");
    // A new session counts from its own start.
    config->startSession();
    // 999 ms is still 0 whole seconds. Had the first session's start been kept, 91499 ms would
    // give 91.
    clock.advance(999);
    EXPECT_EQ(valueOf(config->getParameters("p"), "sd"), "0");
    // Two counted ads take si from 1 to 3. The reads in between added nothing, and the counter is
    // shared: it was read for p before and for q now.
    config->countDirectAd();
    config->countDirectAd();
    EXPECT_EQ(valueOf(config->getParameters("q"), "si"), "3");
}

}  // namespace
