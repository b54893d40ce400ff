/*
 * Checks what the ad requests learn about the device: the network type, the advertising
 * identifier, the screen density and the user agent line. The text tests work on plain strings and
 * need no platform. The others put a scripted platform in the place of the real one, change its
 * values and ask the queries again, so they also show that a changed value is seen at the next
 * call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/ads/DeviceQueries.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/ScriptedDevicePlatform.h"

namespace {

using namespace qcs::ads;

// The platform and the tracking consent are process-wide. The destructor withdraws the consent and
// removes the platform, so that no later test inherits them.
class DeviceQueries : public ::testing::Test {
protected:
    DeviceQueries() : platform(new pf::ScriptedDevicePlatform()) { pf::DevicePlatform::set(platform); }
    ~DeviceQueries() override {
        setAdvertisingTrackingEnabled(false);
        pf::DevicePlatform::set(nullptr);
    }
    lang::Ptr<pf::ScriptedDevicePlatform> platform;
};

TEST(DeviceQueriesText, StartsWithComparesBytes) {
    struct Case {
        std::string text, prefix;
        bool result;
    };
    // An empty prefix fits any text, and case matters. The last pair holds a zero byte and is
    // built with explicit lengths: a comparison that stopped at the zero would look at the a
    // alone.
    const std::vector<Case> cases = {
        {"https://a", "", true},   {"", "", true},       {"http", "https", false},
        {"https://a", "https", true}, {"HTTPS://a", "https", false}, {std::string("a\0b", 3), std::string("a\0", 2), true},
    };
    for (const Case& c : cases) EXPECT_EQ(startsWith(c.text, c.prefix), c.result) << c.text << " / " << c.prefix;
}

TEST(DeviceQueriesText, TheDefaultRouteTellsTheNetworkType) {
    const std::string head = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    struct Case {
        const char* name;
        std::string routes;
        std::string type;
    };
    // Only a route with destination 00000000 decides. With eth0 on a local route and wwan0 on the
    // default one the type is cellular, while wwan0 on a local route alone gives wifi. A header
    // without routes also gives wifi, but text without the header is unreadable and gives an empty
    // type.
    const std::vector<Case> cases = {
        {"wired default", head + "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", "wifi"},
        {"mobile default", head + "eth0\t0002A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n" +
                               "wwan0\t00000000\t0100000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", "cellular"},
        {"ppp default", head + "ppp0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", "cellular"},
        {"no route at all", head, "wifi"},
        {"only a local route", head + "wwan0\t0002A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", "wifi"},
        {"unreadable", "", ""},
        {"not the route table", "garbage\n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(networkTypeFromRoutes(c.routes), c.type) << c.name;
}

TEST_F(DeviceQueries, NoAdvertisingIdentifierWithoutTheManagerOrTheConsent) {
    // The Linux platform has none.
    EXPECT_FALSE(isAdvertisingTrackingEnabled());
    EXPECT_EQ(getAdvertisingIdentifier(), "");
    // Consent alone is not enough: without an identifier, tracking still reads as disabled.
    setAdvertisingTrackingEnabled(true);
    EXPECT_FALSE(isAdvertisingTrackingEnabled());
    EXPECT_EQ(getAdvertisingIdentifier(), "");

    // A platform that has one gives it only while the player allows tracking.
    platform->advertisingIdentifier = "6D92078A-8246-4BA4-AE5B-76104861E7DC";
    setAdvertisingTrackingEnabled(false);
    EXPECT_FALSE(isAdvertisingTrackingEnabled());
    EXPECT_EQ(getAdvertisingIdentifier(), "");
    setAdvertisingTrackingEnabled(true);
    EXPECT_TRUE(isAdvertisingTrackingEnabled());
    EXPECT_EQ(getAdvertisingIdentifier(), "6D92078A-8246-4BA4-AE5B-76104861E7DC");
}

TEST_F(DeviceQueries, DensityAndScaleFollowTheScreenScale) {
    struct Case {
        float scale;
        int dpi;
        float display;
    };
    // The density is 160 times the scale, so 1.5 gives 240. A scale of 0 is taken as 1, which
    // keeps both results above zero.
    for (const Case& c : std::vector<Case>{{1.0f, 160, 1.0f}, {2.0f, 320, 2.0f}, {1.5f, 240, 1.5f}, {0.0f, 160, 1.0f}}) {
        platform->screenScale = c.scale;
        EXPECT_EQ(getDPI(), c.dpi) << c.scale;
        EXPECT_FLOAT_EQ(getDisplayScale(), c.display) << c.scale;
    }
}

TEST(DeviceQueriesText, TheUserAgentLineIsFilledOnceWithThePrefix) {
    fillUserAgentHeader();
    const std::string line = getUserAgentHeader();
    EXPECT_EQ(line, std::string(USER_AGENT_PREFIX) + getUserAgent());
    EXPECT_TRUE(startsWith(line, "User-Agent: Mozilla/5.0"));
    // The line goes out as one header, so it must not contain a line break. Filling it again
    // replaces it and doesn't append a second prefix.
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    fillUserAgentHeader();
    EXPECT_EQ(getUserAgentHeader(), line);
    EXPECT_FALSE(getBundleIdentifier().empty());
}

}  // namespace
