/*
 * Checks a channel's state, which a model reads from JSON text and writes back with toString. A
 * test builds a model from a literal state or an empty text, may change it through setters, then
 * compares the getters or the parsed output, so both the live values and the saved ones are
 * covered. The recurring 1350747588 is what the time stamp getters give when the state holds no
 * usable string for them. The first-watch checks depend on the machine's local time zone.
 */
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "cloud/channel/ChannelModel.h"
#include "cloud/channel/ChannelUtils.h"
#include "engine/util/JSON.h"

namespace {

using channel::ChannelModel;

// The result of parse is not looked at, so the text has to be readable. The tests pass in what
// toString gave for a model that already holds members.
util::JSON parsed(const std::string& text) {
    util::JSON value;
    value.parse(text);
    return value;
}

// Seconds since 1970 of today's local hour:minute:second, plus days.
std::time_t localTime(int days, int hour, int minute, int second) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // mktime brings an out-of-range day back into range: on the 1st, days = -1 makes day 0, which
    // becomes the last day of the month before.
    t.tm_mday += days;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value lets mktime work out daylight saving for the resulting date. Keeping the
    // flag of the current moment could move the time by an hour when the two dates differ in it.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// The texts cover nothing at all, plain words, JSON cut off in the middle, an array where an
// object is needed, and an object without members. Each has to behave like a new state, with three
// ad-free videos and no watch history.
TEST(ChannelModelTest, AnEmptyOrUnreadableStateReadsAsDefaults) {
    for (const std::string text : {"", "not json", "{\"a\": ", "[]", "{}"}) {
        ChannelModel model(text);
        EXPECT_EQ(model.getLastOpenedTimestamp(), "1350747588") << text;
        EXPECT_EQ(model.getLastUpdatedTimestamp(), "1350747588");
        EXPECT_EQ(model.getLastAllContentUpdatedTimestamp(), "1350747588");
        EXPECT_EQ(model.getNewVideosCount(), 0);
        EXPECT_EQ(model.getAdFreeVideos(), 3);
        EXPECT_FALSE(model.hasNewVideosInfo());
        EXPECT_FALSE(model.hasWatchedVideos());
        EXPECT_TRUE(model.getContentVideoList().empty());
        EXPECT_TRUE(model.getContentVideo("a").isNull());
    }
    // Text that cannot be read is not kept, and a model nobody has written to prints as null, not
    // as an empty object.
    EXPECT_EQ(ChannelModel("").toString(), "null");
    EXPECT_EQ(ChannelModel("garbage").toString(), "null");
}

// Each member is judged on its own: the numeric lastOpenedTimestamp falls back to the default
// while its neighbour "77" is still read.
TEST(ChannelModelTest, WrongTypesReadAsDefaultsAndAreReplacedWhenWritten) {
    ChannelModel model(R"({"newVideos": {"num": "4", "lastOpenedTimestamp": 5, "lastUpdatedTimestamp": "77"},
                           "watchedVideos": ["v1"], "lastWatchedVideo": 3, "contentVideos": [], "mine": {"k": 1}})");
    EXPECT_EQ(model.getNewVideosCount(), 0);
    EXPECT_EQ(model.getLastOpenedTimestamp(), "1350747588");
    EXPECT_EQ(model.getLastUpdatedTimestamp(), "77");
    EXPECT_FALSE(model.hasWatchedVideos());
    EXPECT_EQ(model.getAdFreeVideos(), 3);
    // getContentVideos hands out the stored value as it is, here an array, while
    // getContentVideoList looks for the list inside it and finds none.
    EXPECT_TRUE(model.getContentVideos().isArray());
    EXPECT_TRUE(model.getContentVideoList().empty());
    bool firstOfDay = false;
    model.setVideoWatched("v2", firstOfDay);
    EXPECT_TRUE(firstOfDay);
    // The first write replaces the array with an object keyed by id, so the "v1" of the wrongly
    // shaped history is gone.
    EXPECT_EQ(model.getWatchedVideoIds(), std::vector<std::string>{"v2"});
    // With false the count changes but lastUpdatedTimestamp stays, which is why "77" is still
    // there at the end. The round trip test passes true and gets a current time instead.
    model.setNewVideosCount(2, false);
    EXPECT_EQ(model.getNewVideosCount(), 2);
    // Members the model does not know survive.
    const util::JSON saved = parsed(model.toString());
    EXPECT_EQ(saved.get("mine").getInt("k"), 1);
    EXPECT_EQ(saved.get("newVideos").getString("lastUpdatedTimestamp"), "77");
}

// A state with a watched video starts at 0, one without starts at 3. A count at 0 goes to 2 and
// not back to 3, so the 3 is seen once and the values then repeat as 2, 1, 0.
TEST(ChannelModelTest, TheAdCounterCyclesAfterItFirstReachesZero) {
    ChannelModel watched(R"({"watchedVideos": {"v": {"ts": "1"}}})");
    EXPECT_EQ(watched.getAdFreeVideos(), 0);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        watched.countAdFreeVideo();
        seen.push_back(watched.getAdFreeVideos());
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 1, 0, 2}));
    ChannelModel fresh("");
    seen.clear();
    for (int i = 0; i < 5; ++i) {
        fresh.countAdFreeVideo();
        seen.push_back(fresh.getAdFreeVideos());
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 1, 0, 2, 1}));
}

TEST(ChannelModelTest, FirstWatchOfTheDayFollowsTheLastWatchInLocalTime) {
    struct Case {
        const char* name;
        std::string lastWatched;  // the member's JSON, "" : absent
        bool firstOfDay;
    };
    // One second past midnight and 23:59 the day before lie on either side of the day change, so a
    // rule based on elapsed hours would fail here.
    const std::string earlierToday = channel::timeToString(localTime(0, 0, 0, 1));
    const std::string yesterdayLate = channel::timeToString(localTime(-1, 23, 59, 0));
    // A ts counts only as a string of digits. The same moment that gives false as a string gives
    // true as a number, because it is then treated like a missing one.
    for (const Case& c : std::vector<Case>{{"earlier today", R"({"ts": ")" + earlierToday + "\"}", false},
                                           {"yesterday 23:59", R"({"ts": ")" + yesterdayLate + "\"}", true},
                                           {"absent", "", true},
                                           {"no ts", "{}", true},
                                           {"ts a number", R"({"ts": )" + earlierToday + "}", true},
                                           {"ts not digits", R"({"ts": "today"})", true}}) {
        const std::string text =
            c.lastWatched.empty() ? std::string("{}") : std::string(R"({"lastWatchedVideo": )") + c.lastWatched + "}";
        ChannelModel model(text);
        // Starts as the opposite of the expected value, so the case fails if setVideoWatched
        // leaves the reference untouched.
        bool firstOfDay = !c.firstOfDay;
        model.setVideoWatched("v", firstOfDay);
        EXPECT_EQ(firstOfDay, c.firstOfDay) << c.name;
        const util::JSON saved = parsed(model.toString());
        // One watch writes the same time in two places, as the last watch and under the video's
        // id.
        EXPECT_EQ(saved.get("lastWatchedVideo").getString("ts"), saved.get("watchedVideos").get("v").getString("ts"));
    }
}

// getWatchedVideoIds lists the stored keys as they are, including "" and "x", for which
// isVideoWatched says false. Byte order puts "10" before "9", since '1' sorts below '9'.
TEST(ChannelModelTest, WatchedVideosAreKeptOncePerIdInByteOrder) {
    ChannelModel model(R"({"watchedVideos": {"": {"ts": "1"}, "9": {"ts": "1"}, "x": 5}})");
    EXPECT_FALSE(model.isVideoWatched(""));
    EXPECT_FALSE(model.isVideoWatched("x"));  // not an object
    EXPECT_TRUE(model.isVideoWatched("9"));
    bool firstOfDay = false;
    model.setVideoWatched("10", firstOfDay);
    model.setVideoWatched("9", firstOfDay);
    model.setVideoWatched("9", firstOfDay);
    EXPECT_EQ(model.getWatchedVideoIds(), (std::vector<std::string>{"", "10", "9", "x"}));
    const util::JSON saved = parsed(model.toString());
    // Watching again overwrites the old entry: ts remains its single member and no longer holds
    // "1".
    EXPECT_EQ(saved.get("watchedVideos").get("9").getObject().size(), 1u);
    EXPECT_NE(saved.get("watchedVideos").get("9").getString("ts"), "1");
}

TEST(ChannelModelTest, OnlyAListAnswerReplacesTheStoredList) {
    ChannelModel model("");
    model.setContentVideos(R"({"content": [{"id": "a", "contentUrl": "u"}], "categories": [{"id": "c"}], "x": 1})",
                           "100");
    EXPECT_EQ(model.getLastAllContentUpdatedTimestamp(), "100");
    // Comparing the whole text shows that a refused answer changes neither the list nor its time
    // stamp, which stays "100".
    const std::string stored = model.toString();
    for (const std::string answer : {R"({"content": {}})", R"({"categories": []})", "not json", "", "[1]",
                                     R"({"content": [)"}) {
        model.setContentVideos(answer, "200");
        EXPECT_EQ(model.toString(), stored) << answer;
    }
    // An accepted answer is stored whole, so a member such as x is kept beside the list and the
    // categories.
    EXPECT_EQ(model.getContentVideos().getInt("x"), 1);
    EXPECT_EQ(model.getCategory("c").getString("id"), "c");
    EXPECT_TRUE(model.getCategory("").isNull());
    EXPECT_TRUE(model.getCategory("d").isNull());
}

// A lookup skips entries whose id or contentUrl is not a string and takes the first that fits, so
// "a" gives u1 and not u2. The number 7 does not match the id "7", and an empty id finds nothing.
TEST(ChannelModelTest, AStoredVideoNeedsAStringIdAndStreamAddress) {
    ChannelModel model("");
    model.setContentVideos(R"({"content": [5, {"id": "a"}, {"id": "a", "contentUrl": 3},
                                           {"id": 7, "contentUrl": "u0"}, {"id": "a", "contentUrl": "u1"},
                                           {"id": "a", "contentUrl": "u2"}, {"id": "", "contentUrl": "e"}]})",
                           "1");
    EXPECT_EQ(model.getContentVideo("a").getString("contentUrl"), "u1");
    EXPECT_TRUE(model.getContentVideo("").isNull());
    EXPECT_TRUE(model.getContentVideo("7").isNull());
    // The list itself is not filtered: the unusable entries count too.
    EXPECT_EQ(model.getContentVideoList().size(), 7u);
}

TEST(ChannelModelTest, TheStateRoundTripsThroughItsText) {
    ChannelModel model("");
    model.setLastOpenedTimestamp("1400000000");
    model.setNewVideosCount(4, true);
    bool firstOfDay = false;
    model.setVideoWatched("v1", firstOfDay);
    model.setContentVideos(R"({"content": [{"id": "v1", "contentUrl": "u"}]})", "123");
    // Taken after setNewVideosCount has stamped the update, so the stamp cannot be later than
    // this.
    const std::time_t before = std::time(nullptr);
    ChannelModel restored(model.toString());
    EXPECT_EQ(restored.toString(), model.toString());
    EXPECT_TRUE(restored.hasNewVideosInfo());
    EXPECT_EQ(restored.getLastOpenedTimestamp(), "1400000000");
    EXPECT_EQ(restored.getNewVideosCount(), 4);
    EXPECT_LE(channel::stringToTime(restored.getLastUpdatedTimestamp()), before);
    EXPECT_GT(channel::stringToTime(restored.getLastUpdatedTimestamp()), before - 3600);
    EXPECT_TRUE(restored.isVideoWatched("v1"));
    EXPECT_EQ(restored.getAdFreeVideos(), 0);
    EXPECT_EQ(restored.getLastAllContentUpdatedTimestamp(), "123");
    // Every time stamp is a JSON string.
    const util::JSON saved = parsed(restored.toString());
    EXPECT_TRUE(saved.get("newVideos").hasString("lastUpdatedTimestamp"));
    EXPECT_TRUE(saved.get("newVideos").hasNumber("num"));
}

TEST(ChannelModelTest, ALongVideoListIsUsedThisRunButNeverCrowdsTheWatchedVideosOutOfTheFile) {
    ChannelModel model("");
    bool firstOfDay = false;
    model.setVideoWatched("v1", firstOfDay);
    model.setContentVideos(R"({"content": [{"id": "old", "contentUrl": "u"}]})", "100");
    std::string list = R"({"content": [)";
    // Makes the list more than five times the size limit, so it cannot fit into the saved state.
    for (int i = 0; list.size() <= ChannelModel::MAX_SAVED_CONTENT_BYTES * 5; ++i)
        list += (i ? "," : "") + std::string(R"({"id": "v)") + std::to_string(i) + R"(", "contentUrl": "https://v.test/)" +
                std::string(64, 'x') + "\"}";
    list += "]}";
    model.setContentVideos(list, "200");

    // This run has the whole list.
    EXPECT_EQ(model.getContentVideo("v3").getString("contentUrl").substr(0, 15), "https://v.test/");
    EXPECT_EQ(model.getLastAllContentUpdatedTimestamp(), "200");
    // The saved state holds the watch, not the list nor the older one.
    const std::string saved = model.toString();
    EXPECT_LT(saved.size(), ChannelModel::MAX_SAVED_CONTENT_BYTES);
    ChannelModel restored(saved);
    EXPECT_TRUE(restored.isVideoWatched("v1"));
    EXPECT_TRUE(restored.getContentVideoList().empty());
    // The time stamp is left out together with the list, so a restored model does not look up to
    // date while it has no videos.
    EXPECT_EQ(restored.getLastAllContentUpdatedTimestamp(), "1350747588");

    // A short list afterwards is saved again.
    model.setContentVideos(R"({"content": [{"id": "new", "contentUrl": "u"}]})", "300");
    // The limit applies to the list held at the time of saving; an earlier long list has no
    // lasting effect.
    ChannelModel again(model.toString());
    EXPECT_EQ(again.getContentVideoList().size(), 1u);
    EXPECT_EQ(again.getLastAllContentUpdatedTimestamp(), "300");
}

}  // namespace
