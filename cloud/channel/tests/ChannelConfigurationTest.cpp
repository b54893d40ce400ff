/*
 * Checks how the channel's settings are read from the session configuration: which default
 * replaces a missing, empty or unfetchable value, which key a group uses, and which thread may
 * cause a fetch. Tests put a configuration for a device into the local cloud, fetch it and read it
 * through the getters. A getter on the main thread works from what is already fetched, so tests
 * that need a getter to fetch run it on a worker thread. The device query and the stored view
 * options are covered at the end.
 */
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "cloud/channel/ChannelConfiguration.h"
#include "cloud/channel/tests/ChannelTestSupport.h"
#include "engine/Settings.h"
#include "testing/cloud/ScriptedAnswer.h"

namespace {

using channel::ChannelConfiguration;
using localcloud::ScriptedAnswer;

const char* const CONFIG_ROUTE = "/configuration/1.0/sessions/my";

// Runs call on a thread that is not the main one and waits for it.
template <class Call>
auto onWorker(Call call) {
    // The result needs a default value because it exists before the thread starts. The worker
    // writes it by reference, and the join ensures that the write is finished before it is
    // returned. An exception leaving call would end the process.
    decltype(call()) result{};
    std::thread worker([&] { result = call(); });
    worker.join();
    return result;
}

struct Texts {
    std::string baseUrl, frontUrl, sharingUrl, redirectDefault, redirectOther, gvcGroupId;
};

Texts texts(const ChannelConfiguration& c) {
    // Filled by position, so the order here must match the members of Texts.
    return {c.getBaseUrl(), c.getFrontUrl(), c.getSharingUrl(), c.getRedirectUrl("ZuruzOv"),
            c.getRedirectUrl("other"), c.getGvcGroupId()};
}

// The order is fixed: the default list in expectDefaults repeats it, so a getter added here needs
// its value at the same place there.
std::vector<bool> switches(const ChannelConfiguration& c) {
    return {c.isEnabled("ZuruzOv"), c.isEnabled("other"),         c.isGvcEnabled(),
            c.isRedirectEnabled("ZuruzOv"), c.isRedirectEnabled("other"), c.showFacebook(),
            c.showTwitter(),        c.showWeibo(),                c.showOther(),
            c.isSharingEnabled(),   c.isVideoAgeRatingEnabled()};
}

void expectDefaults(const ChannelConfiguration& c) {
    const std::string host = std::string("https://") + settings::kChannelCloudHost + "/";
    const std::string site = std::string("https://") + settings::kChannelWebHost + "/";
    const Texts t = texts(c);
    EXPECT_EQ(t.baseUrl, host + "channel/1.2/");
    EXPECT_EQ(t.frontUrl, host + "channelfront/1.2/cinemaPanel");
    EXPECT_EQ(t.sharingUrl, host + "channel/1.2/social/metadata/");
    EXPECT_EQ(t.redirectDefault, site);
    EXPECT_EQ(t.redirectOther, site);
    EXPECT_EQ(t.gvcGroupId, "ZuruzOv");
    // By default the channel is on for the default group and off for another; gaming and both
    // redirects are off; the four networks, and so sharing, are on; age rating is off.
    EXPECT_EQ(switches(c), (std::vector<bool>{true, false, false, false, false, true, true, true, true, true, false}));
}

TEST(ChannelConfigurationTest, AnEmptySessionConfigurationGivesEveryDefault) {
    channel_test::ChannelCloud env;
    env.configure();
    env.configService->setConfig("dev1", nlohmann::json::object());
    env.session->fetchConfiguration();
    expectDefaults(*env.configuration);
    // Empty values are defaults too.
    env.configService->setConfig("dev1", {{"channel.base_url", ""}, {"channel.gvc.groupId", ""},
                                          {"social.showOther", ""}, {"channel.enabled", ""}});
    env.session->fetchConfiguration();
    expectDefaults(*env.configuration);
}

TEST(ChannelConfigurationTest, SwitchesAreOnExactlyForTheTextOne) {
    channel_test::ChannelCloud env;
    const std::vector<std::string> keys = {"channel.enabled",          "channel.gvc.enabled",
                                           "channel.redirect_enabled", "channel.gvc.redirect_enabled",
                                           "social.showFacebook",      "social.showTwitter",
                                           "social.showWeibo",         "social.showOther",
                                           "channel.videoAgeRating"};
    // Entry i reads the switch that keys[i] sets, so both lists must keep the same order. The
    // lower-case zuruzov counts as a different group from ZuruzOv and so reads the gaming redirect
    // key.
    const std::vector<std::function<bool(const ChannelConfiguration&)>> reads = {
        [](const auto& c) { return c.isEnabled("ZuruzOv"); },
        [](const auto& c) { return c.isGvcEnabled(); },
        [](const auto& c) { return c.isRedirectEnabled("ZuruzOv"); },
        [](const auto& c) { return c.isRedirectEnabled("zuruzov"); },
        [](const auto& c) { return c.showFacebook(); },
        [](const auto& c) { return c.showTwitter(); },
        [](const auto& c) { return c.showWeibo(); },
        [](const auto& c) { return c.showOther(); },
        [](const auto& c) { return c.isVideoAgeRatingEnabled(); },
    };
    // The whole text has to match, so " 1" and "11" are off. A switch that is on by default, such
    // as channel.enabled, also goes off for "true", because a non-empty value replaces the
    // default.
    for (const auto& [value, on] : std::vector<std::pair<std::string, bool>>{
             {"1", true}, {"true", false}, {"yes", false}, {"0", false}, {" 1", false}, {"11", false}}) {
        nlohmann::json config = nlohmann::json::object();
        for (const auto& key : keys) config[key] = value;
        env.configService->setConfig("dev1", config);
        env.session->fetchConfiguration();
        for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(reads[i](*env.configuration), on) << keys[i] << "=" << value;
        // The gaming switch decides for every group but the default one.
        EXPECT_EQ(env.configuration->isEnabled("other"), on) << value;
    }
}

TEST(ChannelConfigurationTest, GroupsOtherThanTheDefaultByteForByteUseTheGamingKeys) {
    channel_test::ChannelCloud env;
    env.configService->setConfig("dev1", {{"channel.redirect_url", "https://default/"},
                                          {"channel.gvc.redirect_url", "https://gaming/"},
                                          {"channel.redirect_enabled", "1"},
                                          {"channel.gvc.redirect_enabled", "0"},
                                          {"channel.gvc.groupId", "G7"}});
    env.session->fetchConfiguration();
    const ChannelConfiguration& c = *env.configuration;
    for (const auto& [group, isDefault] : std::vector<std::pair<std::string, bool>>{
             {"ZuruzOv", true}, {"zuruzov", false}, {"ZuruzOv ", false}, {"", false}, {"G7", false}}) {
        // Lower case, a trailing space, an empty group and even the configured gaming group G7
        // miss the exact match with ZuruzOv and get the gaming address.
        EXPECT_EQ(c.getRedirectUrl(group), isDefault ? "https://default/" : "https://gaming/") << group;
        // The default group's key is 1 and the gaming key is 0, so the answer tells which key was
        // read.
        EXPECT_EQ(c.isRedirectEnabled(group), isDefault) << group;
    }
    EXPECT_EQ(c.getGvcGroupId(), "G7");
}

TEST(ChannelConfigurationTest, SharingIsOnWhileAnyNetworkIsOffered) {
    channel_test::ChannelCloud env;
    const std::vector<std::string> keys = {"social.showFacebook", "social.showTwitter", "social.showWeibo",
                                           "social.showOther"};
    // Runs one step past the keys: for on = 0 to 3 one network is offered, and for on = 4 none is,
    // which is the case where sharing must be off.
    for (size_t on = 0; on <= keys.size(); ++on) {
        nlohmann::json config = nlohmann::json::object();
        for (size_t i = 0; i < keys.size(); ++i) config[keys[i]] = i == on ? "1" : "0";
        env.configService->setConfig("dev1", config);
        env.session->fetchConfiguration();
        EXPECT_EQ(env.configuration->isSharingEnabled(), on < keys.size()) << on;
    }
}

TEST(ChannelConfigurationTest, AFailedFetchGivesTheDefaultsAndDoesNotReachTheCaller) {
    channel_test::ChannelCloud env;
    env.configService->setConfig("dev1", {{"channel.gvc.groupId", "G7"}});
    for (const auto& c : cloud_test::scriptedFailures()) {
        SCOPED_TRACE(c.name);
        // A configuration nothing has fetched: a getter off the main thread
        // fetches it itself.
        auto session = std::make_shared<qcs::Configuration>(env.identity);
        ChannelConfiguration config(session);
        env.cloud.script("GET", CONFIG_ROUTE, c.answers);
        cloud_test::TimeoutFor timeout(c.answers);
        // The cloud holds G7 for this device, so getting the default name shows that the failed
        // fetch supplied nothing and that its error stayed inside the getter.
        EXPECT_EQ(onWorker([&] { return config.getGvcGroupId(); }), "ZuruzOv");
        EXPECT_TRUE(onWorker([&] { return config.isEnabled("ZuruzOv"); }));
        env.cloud.script("GET", CONFIG_ROUTE, {});
    }
    // A configuration without one: defaults, no request.
    ChannelConfiguration none(nullptr);
    expectDefaults(none);
}

TEST(ChannelConfigurationTest, MainThreadGettersNeverFetchAndWorkersFetchOnce) {
    channel_test::ChannelCloud env;
    env.configService->setConfig("dev1", {{"channel.gvc.groupId", "G7"}});
    // Nothing is fetched yet, so the main thread gets the default instead of waiting on the
    // network.
    EXPECT_EQ(env.configuration->getGvcGroupId(), "ZuruzOv");
    EXPECT_EQ(env.cloud.journal(CONFIG_ROUTE).size(), 0u);
    EXPECT_EQ(onWorker([&] { return env.configuration->getGvcGroupId(); }), "G7");
    // The configuration sets no base address, so the default comes back; the second worker uses
    // what the first one fetched.
    EXPECT_EQ(onWorker([&] { return env.configuration->getBaseUrl(); }), ChannelConfiguration::defaultBaseUrl());
    EXPECT_EQ(env.configuration->getGvcGroupId(), "G7");
    // Two reads on workers and two on the main thread came to one request in total.
    EXPECT_EQ(env.cloud.journal(CONFIG_ROUTE).size(), 1u);
}

TEST(ChannelConfigurationTest, TheDeviceQueryEncodesTheDeviceTextsAndWritesTheSizesAsNumbers) {
    channel_test::ChannelCloud env;
    struct Case {
        std::string os, version, model;
        int width, height;
        std::string query;
    };
    // The device texts are percent-encoded byte by byte: a space becomes %20, a plus %2B, and the
    // two bytes of a UTF-8 letter %C3%A4, so an ampersand or equals sign in them cannot split the
    // query. Sizes are printed with six significant digits, so 2147483647 comes out as
    // 2.14748e+09, and -1 keeps its sign.
    const std::vector<Case> cases = {
        {"Linux", "12", "x86_64", 0, 0, "on=Linux&ov=12&dm=x86_64&sw=0&sh=0"},
        {"Linux", "6.1.0-13", "PC,1 x", 1024, 768, "on=Linux&ov=6.1.0-13&dm=PC%2C1%20x&sw=1024&sh=768"},
        {"A&B=C", "1+2", "\xc3\xa4/?#", 2048, 1536, "on=A%26B%3DC&ov=1%2B2&dm=%C3%A4%2F%3F%23&sw=2048&sh=1536"},
        {"", "", "", -1, 2147483647, "on=&ov=&dm=&sw=-1&sh=2.14748e+09"},
    };
    for (const Case& c : cases) {
        env.device->osName = c.os;
        env.device->osVersion = c.version;
        env.device->model = c.model;
        // Reads the options, changes two members and stores them back, because setViewOptions
        // replaces the whole record.
        channel::ChannelViewOptions options = env.configuration->getViewOptions();
        options.width = c.width;
        options.height = c.height;
        env.configuration->setViewOptions(options);
        EXPECT_EQ(env.configuration->getDeviceQuery(), c.query);
    }
}

TEST(ChannelConfigurationTest, ViewOptionsAreStoredAsOneCopy) {
    channel_test::ChannelCloud env;
    const channel::ChannelViewOptions empty = env.configuration->getViewOptions();
    EXPECT_EQ(empty.x + empty.y + empty.width + empty.height + empty.timeoutSeconds, 0);
    EXPECT_TRUE(empty.locale.empty() && empty.imagesPath.empty() && empty.entryPoint.empty() && empty.opening.empty());
    // Positional: x, y, width, height, timeoutSeconds, locale, imagesPath, entryPoint, opening. A
    // member added in the middle would shift the values after it.
    channel::ChannelViewOptions options{1, 2, 3, 4, 60, "fi", "halverndata/images/channel", "menu", "videos"};
    env.configuration->setViewOptions(options);
    options.opening.clear();  // a copy: the stored options stay
    const channel::ChannelViewOptions stored = env.configuration->getViewOptions();
    EXPECT_EQ(stored.opening, "videos");
    EXPECT_EQ(stored.timeoutSeconds, 60);
    EXPECT_EQ(stored.imagesPath, "halverndata/images/channel");
}

}  // namespace
