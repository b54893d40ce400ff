/*
 * Checks how messages from the channel page are recognised and taken apart. A message is text made
 * of a common prefix, a call name and, for some calls, an argument in parentheses. The name
 * decides which call it is, and each parser then reads the argument only under its own call's
 * name, as a quoted string or as JSON. Input that does not fit gives an empty or false result. The
 * functions are fed literal messages, so no page is needed.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cloud/channel/ChannelPageCalls.h"
#include "cloud/channel/ChannelUtils.h"
#include "engine/util/JSON.h"

namespace {

using channel::PageCall;

// Put before each call name. The names that start with v2. are calls of their own: openVideo and
// v2.openVideo are told apart, and logDebug without v2. is unknown.
const std::string P = "Quilm.Platform.Channel.";

// The name runs up to the first parenthesis or the end of the message and has to match exactly,
// including case. One trailing space is enough to make "ready " unknown.
TEST(ChannelPageCalls, CallsAreRecognisedByTheirWholeNameOnly) {
    const struct {
        std::string message;
        PageCall call;
    } cases[] = {
        {P + "ready", PageCall::Ready},
        {P + "ready()", PageCall::Ready},
        {P + "playSound(\"channel_swipe\")", PageCall::PlaySound},
        {P + "setViewData({\"a\":1})", PageCall::SetViewData},
        {P + "openVideo(\"http://v/?id=1\")", PageCall::OpenVideo},
        {P + "logEvent({})", PageCall::LogEvent},
        {P + "v2.logDebug(\"x\")", PageCall::LogDebug},
        {P + "close", PageCall::Close},
        {P + "allVideosWatched", PageCall::AllVideosWatched},
        {P + "allEpisodesWatched", PageCall::AllEpisodesWatched},
        {P + "v2.setCurrentChannel(\"/channels/abc\")", PageCall::SetCurrentChannel},
        {P + "v2.openVideo({})", PageCall::OpenVideoV2},
        {P + "v2.share({})", PageCall::Share},
        {P + "showCredits", PageCall::ShowCredits},
        // An earlier name inside the argument decides nothing.
        {P + "v2.logDebug(\"" + P + "ready\")", PageCall::LogDebug},
        {P + "playSound(\"" + P + "close\")", PageCall::PlaySound},
        // Names that merely contain, or are contained in, a known name.
        {"x" + P + "ready", PageCall::None},
        {P + "readyNow", PageCall::None},
        {P + "ready ", PageCall::None},
        {P + "Ready", PageCall::None},
        {P + "v2.openVideoX({})", PageCall::None},
        {P + "logDebug(\"x\")", PageCall::None},
        {"", PageCall::None},
        {"(", PageCall::None},
        {std::string("Quilm.Platform.Channel.ready\0x", 30), PageCall::None},
    };
    // The last message is built with its length, 30: 28 characters up to ready, a zero byte and an
    // x. A comparison that stopped at the zero byte would wrongly take it for ready.
    for (const auto& c : cases) EXPECT_EQ(channel::recognizePageCall(c.message), c.call) << c.message;
    EXPECT_EQ(channel::pageCallName(PageCall::OpenVideoV2), P + "v2.openVideo");
    EXPECT_EQ(channel::pageCallName(PageCall::None), "");
}

// The text lies between the first and the last quote, so a"b keeps its inner quote. With a single
// quote, first and last are the same one and the result is empty.
TEST(ChannelPageCalls, QuotedArgumentsRunToTheLastQuote) {
    const struct {
        std::string message;
        std::string sound;
    } cases[] = {
        {P + "playSound(\"channel_swipe\")", "channel_swipe"},
        {P + "playSound", ""},
        {P + "playSound()", ""},
        {P + "playSound(\"unterminated", ""},
        {P + "playSound(\"a\"b\")", "a\"b"},
        {P + "playSound(\"\")", ""},
        // Another call's argument is not a sound.
        {P + "v2.logDebug(\"" + P + "playSound(\\\"x\\\")\")", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(channel::parsePlaySound(c.message), c.sound) << c.message;
    EXPECT_EQ(channel::parseLogDebug(P + "v2.logDebug(\"hello\")"), "hello");
}

// What follows the last slash is the channel. A path that ends in a slash therefore gives an empty
// one, and a path without slashes is taken whole.
TEST(ChannelPageCalls, TheCurrentChannelIsTheLastPathPiece) {
    const struct {
        std::string path;
        std::string channel;
    } cases[] = {{"/channels/abc", "abc"}, {"abc", "abc"}, {"/channels/", ""}, {"", ""}, {"a/b/c", "c"}};
    for (const auto& c : cases)
        EXPECT_EQ(channel::parseCurrentChannel(P + "v2.setCurrentChannel(\"" + c.path + "\")"), c.channel) << c.path;
}

TEST(ChannelPageCalls, JsonArgumentsEndAtTheLastParenthesis) {
    util::JSON value;
    // The first closing parenthesis here belongs to the string "a) b". Ending the argument there
    // would cut the JSON in two.
    ASSERT_TRUE(channel::parseJsonArgument(P + "setViewData({\"t\":\"a) b\"})", PageCall::SetViewData, value));
    EXPECT_EQ(value.getString("t"), "a) b");
    EXPECT_FALSE(channel::parseJsonArgument(P + "setViewData({oops})", PageCall::SetViewData, value));
    EXPECT_FALSE(channel::parseJsonArgument(P + "setViewData", PageCall::SetViewData, value));
    // The argument of one call is never read as another's.
    EXPECT_FALSE(channel::parseJsonArgument(P + "setViewData({})", PageCall::LogEvent, value));
}

// Parameters that are not strings are left out, not converted: the number n and the object o do
// not reach the map.
TEST(ChannelPageCalls, LogEventsKeepTheirNameAndTextParameters) {
    std::string name;
    std::map<std::string, std::string> params;
    channel::parseLogEvent(P + "logEvent({\"name\":\"tap\",\"params\":{\"b\":\"2\",\"a\":\"1\",\"n\":3,\"o\":{}}})",
                           name, params);
    EXPECT_EQ(name, "tap");
    EXPECT_EQ(params, (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));

    const std::string unreadable[] = {P + "logEvent(not json)", P + "logEvent([1])", P + "logEvent({\"name\":7})",
                                      P + "logEvent"};
    for (const std::string& message : unreadable) {
        // Planted again in each round, so that each unreadable message has to clear the map and
        // not just find it empty.
        params["stale"] = "x";
        channel::parseLogEvent(message, name, params);
        EXPECT_EQ(name, "") << message;
        EXPECT_TRUE(params.empty()) << message;
    }
}

// The length loses its fraction, 120000.9 becoming 120000, and the category is reduced to its last
// path piece. Cue points come in milliseconds and are kept in seconds, 30000 becoming 30; one
// without a time gets 0.
TEST(ChannelPageCalls, PageVideosAreReadMemberByMember) {
    const std::string full = R"({"id":"v1","contentUrl":"http://cdn/v1.m3u8","title":"T","length":120000.9,
        "category":"/channels/cats","ageRating":"FI_12","noAds":true,"marketingName":"M","thumbnailUrl":"th",
        "sharingDescription":"sd","sharingUrl":"http://share/v1","shareable":false,
        "cuePoints":[{"name":"ad1","type":"ad","milliseconds":30000,"other":1},{"name":"q","type":"quartile"}]})";
    const channel::VideoInfo v = channel::parseOpenVideo(P + "v2.openVideo(" + full + ")");
    EXPECT_EQ(v.id, "v1");
    EXPECT_EQ(v.contentUrl, "http://cdn/v1.m3u8");
    EXPECT_EQ(v.title, "T");
    EXPECT_EQ(v.length, 120000);
    EXPECT_EQ(v.category, "cats");
    EXPECT_EQ(v.ageRating, "FI_12");
    EXPECT_TRUE(v.noAds);
    EXPECT_FALSE(v.shareable);
    EXPECT_EQ(v.marketingName, "M");
    EXPECT_EQ(v.thumbnailUrl, "th");
    EXPECT_EQ(v.sharingDescription, "sd");
    EXPECT_EQ(v.sharingUrl, "http://share/v1");
    ASSERT_EQ(v.cuePoints.size(), 2u);
    EXPECT_EQ(v.cuePoints[0].name, "ad1");
    EXPECT_EQ(v.cuePoints[0].type, "ad");
    EXPECT_FLOAT_EQ(v.cuePoints[0].time, 30.0f);
    EXPECT_EQ(v.cuePoints[1].name, "q");
    EXPECT_FLOAT_EQ(v.cuePoints[1].time, 0.0f);

    // The share call reads the same shape under its own name only.
    EXPECT_EQ(channel::parseShareVideo(P + "v2.share(" + full + ")").id, "v1");
    EXPECT_EQ(channel::parseShareVideo(P + "v2.openVideo(" + full + ")").id, "");

    // Defaults: shareable, and the sharing address built from the id.
    const channel::VideoInfo d = channel::parseOpenVideo(P + "v2.openVideo({\"id\":\"x1\",\"title\":5})");
    EXPECT_TRUE(d.shareable);
    EXPECT_FALSE(d.noAds);
    EXPECT_EQ(d.title, "");
    EXPECT_EQ(d.sharingUrl, channel::buildSharingUrl("", "", "x1"));
}

// A cue point may lack a member, but one that is present with the wrong type, even null, discards
// the whole video, its valid id included.
TEST(ChannelPageCalls, AVideoOfTheWrongShapeIsTheEmptyRecord) {
    const std::string bad[] = {
        R"({"id":"v","length":"120"})",
        R"({"id":"v","cuePoints":[1]})",
        R"({"id":"v","cuePoints":[{"name":1}]})",
        R"({"id":"v","cuePoints":[{"type":null}]})",
        R"({"id":"v","cuePoints":[{"milliseconds":"5"}]})",
        R"(["id"])",
        R"({"id":)",
        "",
    };
    for (const std::string& json : bad) {
        const channel::VideoInfo v = channel::parseOpenVideo(P + "v2.openVideo(" + json + ")");
        EXPECT_EQ(v.id, "") << json;
        // A readable video is shareable by default, so false here shows that the empty record came
        // back and not a half-read one.
        EXPECT_FALSE(v.shareable) << json;
        EXPECT_FALSE(v.noAds) << json;
        EXPECT_FALSE(v.started) << json;
        EXPECT_TRUE(v.cuePoints.empty()) << json;
    }
}

}  // namespace
