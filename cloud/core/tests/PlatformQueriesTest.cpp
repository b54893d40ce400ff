/*
 * Checks what the platform queries answer about the system: whether it is an iOS below version 6,
 * how large the screen is in pixels, and whether the launch brought a usable push payload. The
 * answers depend on process-wide objects, so a case first installs a fake device or motion source,
 * or builds a framework host with chosen options, and then calls the query. The fixture clears the
 * fakes after each test, so that one test's device does not answer for the next.
 */
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "cloud/core/PlatformQueries.h"
#include "cloud/core/WebCache.h"
#include "engine/framework/linux/Host.h"
#include "engine/framework/linux/HostOptions.h"
#include "engine/pf/DevicePlatform.h"
#include "engine/pf/MotionSource.h"
#include "testing/TempDir.h"

namespace {

// A device that says what the test wants of its system and screen.
class FakeDevice : public pf::DevicePlatform {
public:
    FakeDevice(std::string os, std::string version, float scale)
        : m_os(std::move(os)), m_version(std::move(version)), m_scale(scale) {}
    std::string getMacAddress() override { return UNAVAILABLE; }
    std::string getIdentifierForVendor() override { return UNAVAILABLE; }
    std::string getAdvertisingIdentifier() override { return UNAVAILABLE; }
    std::string getOSName() override { return m_os; }
    std::string getOSVersion() override { return m_version; }
    std::string getModel() override { return ""; }
    std::string getManufacturer() override { return ""; }
    float getScreenScale() override { return m_scale; }

private:
    std::string m_os, m_version;
    float m_scale;
};

// Only interfaceOrientation() carries a value. Motion is reported as unavailable and the start and
// stop calls do nothing, so a handler passed in is dropped without being called.
class FixedOrientation : public pf::MotionSource {
public:
    explicit FixedOrientation(int orientation) : m_orientation(orientation) {}
    bool isDeviceMotionAvailable() override { return false; }
    void startDeviceMotionUpdates() override {}
    void stopDeviceMotionUpdates() override {}
    std::optional<DeviceMotion> deviceMotion() override { return std::nullopt; }
    void startAccelerometerUpdates(double, Handler) override {}
    void stopAccelerometerUpdates() override {}
    int interfaceOrientation() override { return m_orientation; }

private:
    int m_orientation;
};

class PlatformQueriesTest : public ::testing::Test {
protected:
    // The installed objects are global and would outlive the test. This runs after the test body,
    // also when an assertion ended it early, and by then the hosts declared in the body are gone.
    ~PlatformQueriesTest() override {
        pf::DevicePlatform::set(nullptr);
        pf::MotionSource::set(nullptr);
    }
    // Puts the clock arguments in front of the caller's: {"--size", "480x320"} is parsed as
    // --manual-clock 1000 --size 480x320.
    static framework::HostOptions options(std::vector<std::string> args) {
        args.insert(args.begin(), {"--manual-clock", "1000"});
        return framework::HostOptions::parse(args);
    }
    testing_support::TempDir dir;
};

TEST_F(PlatformQueriesTest, OnlyTheOldPhoneSystemAsksForTheWebCache) {
    // This machine's own platform.
    EXPECT_FALSE(qcs::isIOSVersionBelow6());
    struct Case {
        const char* os;
        const char* version;
        bool below;
    };
    // The version is compared as a number: as text, "10.3" would sort before "6" and count as
    // below. A leading blank is skipped, and a version without a number counts as below 6. The
    // last case has a low version too, but the system's name rules it out.
    const std::vector<Case> cases = {
        {"iOS", "5.1.1", true}, {"iOS", "6.0", false}, {"iOS", "10.3", false}, {"iOS", " 4", true},
        {"iOS", "", true},      {"iOS", "x", true},    {"Linux", "5.0", false},
    };
    for (const Case& c : cases) {
        pf::DevicePlatform::set(lang::Ptr<pf::DevicePlatform>(new FakeDevice(c.os, c.version, 1.0f)));
        EXPECT_EQ(qcs::isIOSVersionBelow6(), c.below) << c.os << " " << c.version;
    }
    // The switch is there and changes nothing on this system.
    qcs::setWebCacheEnabled(true);
    qcs::setWebCacheEnabled(false);
}

TEST_F(PlatformQueriesTest, TheScreenInPixelsFollowsTheOrientation) {
    // No host: no screen.
    EXPECT_EQ(qcs::getScreenWidthPixels(), 0);
    EXPECT_EQ(qcs::getScreenHeightPixels(), 0);

    // The size is given before scaling, long side first. The host has to live until the end of the
    // test, since without one both queries give 0.
    framework::Host host(options({"--size", "480x320"}), framework::Game{});
    pf::DevicePlatform::set(lang::Ptr<pf::DevicePlatform>(new FakeDevice("iOS", "7.0", 2.0f)));
    // With scale 2.0 the sides are 480 * 2 = 960 and 320 * 2 = 640. Orientations 1 and 2 are
    // upright, so the width is the short side; 3 and 4 lie on their side and swap the two.
    const std::vector<std::pair<int, std::pair<int, int>>> cases = {
        {1, {640, 960}}, {2, {640, 960}}, {3, {960, 640}}, {4, {960, 640}}};
    for (const auto& [orientation, pixels] : cases) {
        pf::MotionSource::set(lang::Ptr<pf::MotionSource>(new FixedOrientation(orientation)));
        EXPECT_EQ(qcs::getScreenWidthPixels(), pixels.first) << orientation;
        EXPECT_EQ(qcs::getScreenHeightPixels(), pixels.second) << orientation;
    }
    // Rounded to the nearest pixel.
    pf::DevicePlatform::set(lang::Ptr<pf::DevicePlatform>(new FakeDevice("iOS", "7.0", 1.5f)));
    pf::MotionSource::set(lang::Ptr<pf::MotionSource>(new FixedOrientation(1)));
    // Upright again: 320 * 1.5 = 480 across and 480 * 1.5 = 720 down.
    EXPECT_EQ(qcs::getScreenWidthPixels(), 480);
    EXPECT_EQ(qcs::getScreenHeightPixels(), 720);
}

TEST_F(PlatformQueriesTest, TheLaunchingPushIsAUsablePayloadFile) {
    {
        // The inner scope ends this host before the loop builds its own, so two never exist at
        // once.
        framework::Host host(options({}), framework::Game{});
        EXPECT_FALSE(qcs::hasRemoteNotificationOption());
        EXPECT_EQ(qcs::remoteNotificationPayload(), "");
    }
    struct Case {
        const char* name;
        std::string text;
        bool usable;
    };
    // A usable payload is a JSON object of limited size. The last text is well-formed, so only its
    // length of 20009 bytes can rule it out.
    const std::vector<Case> cases = {
        {"an object", R"({"service": {"id": "W", "content": "X"}})", true},
        {"an array", "[1]", false},
        {"not JSON", "{\"service\": ", false},
        {"empty", "", false},
        {"too large", "{\"a\": \"" + std::string(20000, 'x') + "\"}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::writeFile(dir.file("push.json"), c.text);
        // The file is written before the host is built, so it is in place whenever the option is
        // read. A usable text comes back byte for byte, an unusable one as an empty string.
        framework::Host host(options({"--remote-payload", dir.file("push.json")}), framework::Game{});
        EXPECT_EQ(qcs::hasRemoteNotificationOption(), c.usable);
        EXPECT_EQ(qcs::remoteNotificationPayload(), c.usable ? c.text : "");
    }
    // A path that leads to no file counts as no payload and is not an error.
    framework::Host host(options({"--remote-payload", dir.file("missing.json")}), framework::Game{});
    EXPECT_FALSE(qcs::hasRemoteNotificationOption());
}

}  // namespace
