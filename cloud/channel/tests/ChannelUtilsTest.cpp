/*
 * Checks the channel's helper functions for addresses, text, times and ids, mostly with tables of
 * inputs and expected results walked in a loop, where the streamed input names the failing row.
 * The state that outlives a test is the global sharingBaseUrl; the test that changes it does so
 * through a scoped guard, so the next row finds the earlier base again. The rest works on values
 * built inside the test, so no service, page or clock is needed.
 */
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "cloud/channel/ChannelConfiguration.h"
#include "cloud/channel/ChannelUtils.h"
#include "cloud/channel/VideoInfo.h"
#include "engine/Settings.h"

namespace {

using namespace channel;

// The sharing base while it lives.
class SharingBase {
public:
    // The member initializer runs before the body, so m_saved holds the old base by the time the
    // global is overwritten.
    explicit SharingBase(const std::string& base) : m_saved(sharingBaseUrl) { sharingBaseUrl = base; }
    // Runs at the end of each loop round, so the next guard saves the built-in base and not the
    // previous row's.
    ~SharingBase() { sharingBaseUrl = m_saved; }

private:
    std::string m_saved;
};

TEST(ChannelUtilsTest, UrlPathIsWhatFollowsTheHost) {
    for (const auto& [address, path] : std::vector<std::pair<std::string, std::string>>{
             {"https://host/videos/12?a=1", "videos/12?a=1"},
             {"https://host", ""},
             {"https://host/", ""},
             {"host/videos/12", ""},
             {"a://b://c/d", ""},
             {"pemberlock://zuruzov/video/abc", "video/abc"},
             {"", ""}}) {
        EXPECT_EQ(getUrlPath(address), path) << address;
    }
}

TEST(ChannelUtilsTest, SharingAddressesDependOnTheBase) {
    // Comes before any guard is made, so it fails if something has left the global changed.
    EXPECT_EQ(sharingBaseUrl, ChannelConfiguration::defaultSharingUrl());
    struct Case {
        std::string base, linkPath, category, id, url;
    };
    const std::string builtIn = ChannelConfiguration::defaultSharingUrl();
    // With the built-in base the link path and the category are ignored and the id is appended.
    // With another base the link path wins, then channels/category/id, then the id alone when the
    // other two are empty.
    for (const Case& c : std::vector<Case>{
             {builtIn, "video/abc", "7", "12", builtIn + "12"},
             {builtIn, "", "", "12", builtIn + "12"},
             {"https://site/", "", "7", "12", "https://site/channels/7/12"},
             {"https://site/", "videos/x", "7", "12", "https://site/videos/x"},
             {"https://site/", "", "", "12", "https://site/12"},
             // The service's host without its metadata pages is a web site.
             {std::string("https://") + settings::kChannelCloudHost + "/channel/other/", "", "7", "12",
              std::string("https://") + settings::kChannelCloudHost + "/channel/other/channels/7/12"}}) {
        SharingBase base(c.base);
        EXPECT_EQ(buildSharingUrl(c.linkPath, c.category, c.id), c.url) << c.base;
    }
}

TEST(ChannelUtilsTest, QueryParsingKeepsPairsWithExactlyOneEqualsSign) {
    std::string query = "before";
    std::map<std::string, std::string> params;
    // An address with two "?" or with none leaves both outputs untouched, so the text "before"
    // survives.
    parseUrlQuery("http://h/p?x=1?y=2", query, params);
    EXPECT_EQ(query, "before");
    EXPECT_TRUE(params.empty());
    parseUrlQuery("http://h/p", query, params);
    EXPECT_EQ(query, "before");
    // "b" has no equals sign and "c=2=3" has two, so neither enters the map, though the query text
    // keeps them. The second "a" replaces the first, an empty key is kept and "%20" stays
    // undecoded.
    parseUrlQuery("http://h/p?a=1&b&c=2=3&a=4&=5&d=%20", query, params);
    EXPECT_EQ(query, "a=1&b&c=2=3&a=4&=5&d=%20");
    EXPECT_EQ(params, (std::map<std::string, std::string>{{"a", "4"}, {"", "5"}, {"d", "%20"}}));
}

TEST(ChannelUtilsTest, PreparingAVideoCompletesItsPlaybackQueryAndStreamAddress) {
    struct Case {
        std::string contentUrl, playbackQuery, wantUrl, wantQuery;
    };
    const std::string dq = "on=L&sw=1";
    // The device query joins with "?" when the address has no query and with "&" otherwise. The
    // playback query is taken from the address and gets "id=9" unless it already names an id or
    // videoid, as rows three and four do.
    for (const Case& c : std::vector<Case>{
             {"http://s/v.mp4", "", "http://s/v.mp4?on=L&sw=1", "id=9"},
             {"http://s/v.mp4?t=1", "", "http://s/v.mp4?t=1&on=L&sw=1", "t=1&id=9"},
             {"http://s/v.mp4?videoid=9", "", "http://s/v.mp4?videoid=9&on=L&sw=1", "videoid=9"},
             {"http://s/v.mp4?id=3", "", "http://s/v.mp4?id=3&on=L&sw=1", "id=3"},
             // Two "?": the query is not read; the earlier one stays.
             {"http://s/v?a?b", "x=1", "http://s/v?a?b&on=L&sw=1", "x=1&id=9"}}) {
        VideoInfo video;
        video.id = "9";
        video.contentUrl = c.contentUrl;
        video.playbackQuery = c.playbackQuery;
        prepareVideoUrls(video, dq);
        EXPECT_EQ(video.contentUrl, c.wantUrl) << c.contentUrl;
        EXPECT_EQ(video.playbackQuery, c.wantQuery) << c.contentUrl;
    }
}

TEST(ChannelUtilsTest, ExtractBetweenTakesTheFirstMarkerAndTheLastEnd) {
    struct Case {
        std::string text, marker;
        char end;
        std::string result;
    };
    // For "a(1) a(2)" the text starts after the first "a(" and stops at the last ")", giving "1)
    // a(2". In the fourth row the last quote belongs to the marker itself, so nothing lies between
    // and the result is empty.
    for (const Case& c : std::vector<Case>{
             {"call(\"a\",\"b\")", "call(\"", '"', "a\",\"b"},
             {"call(x)", "call(", ')', "x"},
             {"call()", "call(", ')', ""},
             {"\"x\" call(\"", "call(\"", '"', ""},
             {"nothing", "call(", ')', ""},
             {"call(x", "call(", ')', ""},
             {"a(1) a(2)", "a(", ')', "1) a(2"}}) {
        EXPECT_EQ(extractBetween(c.text, c.marker, c.end), c.result) << c.text;
    }
}

TEST(ChannelUtilsTest, ReplaceAllDoesNotSearchItsReplacements) {
    struct Case {
        std::string text, search, replacement, result;
    };
    // Searching goes on after the inserted text: "aaa" with "a" to "aa" gives six letters, where
    // searching the replacement again would never end. An empty search text changes nothing.
    for (const Case& c : std::vector<Case>{{"a%2F%2Fb", "%2F", "/", "a//b"},
                                           {"aaa", "a", "aa", "aaaaaa"},
                                           {"%2%2FF", "%2F", "/", "%2/F"},
                                           {"abc", "", "x", "abc"},
                                           {"", "a", "b", ""}}) {
        std::string text = c.text;
        replaceAll(text, c.search, c.replacement);
        EXPECT_EQ(text, c.result) << c.text;
    }
}

TEST(ChannelUtilsTest, TimesAreDecimalSecondsAndDaysAreLocal) {
    EXPECT_EQ(timeToString(1350747588), "1350747588");
    EXPECT_EQ(timeToString(0), "0");
    EXPECT_EQ(timeToString(-5), "-5");
    // Leading blanks and trailing letters are skipped, and text without leading digits gives 0.
    // The last value needs more than 32 bits.
    for (const auto& [text, time] : std::vector<std::pair<std::string, std::time_t>>{
             {"1350747588", 1350747588}, {"  42x", 42}, {"x42", 0}, {"", 0}, {"-7", -7}, {"99999999999", 99999999999}}) {
        EXPECT_EQ(stringToTime(text), time) << text;
    }
    // Built from local calendar fields, so the test holds in whatever time zone it runs. tm_year
    // counts from 1900 and tm_mon from 0, so this is 14 March 2026.
    std::tm evening{};
    evening.tm_year = 2026 - 1900;
    evening.tm_mon = 2;
    evening.tm_mday = 14;
    evening.tm_hour = 23;
    evening.tm_min = 59;
    evening.tm_sec = 59;
    evening.tm_isdst = -1;
    const std::time_t lastSecond = std::mktime(&evening);
    std::tm morning = evening;
    morning.tm_hour = 0;
    morning.tm_min = 0;
    morning.tm_sec = 0;
    // mktime wrote its own answer into the field that was copied; -1 makes it decide again, since
    // midnight may differ from the evening in daylight saving.
    morning.tm_isdst = -1;
    const std::time_t firstSecond = std::mktime(&morning);
    EXPECT_TRUE(isSameDay(firstSecond, lastSecond));
    // One second after 23:59:59 is the next local midnight.
    EXPECT_FALSE(isSameDay(lastSecond, lastSecond + 1));
    EXPECT_FALSE(isSameDay(firstSecond, firstSecond - 1));
    // The same day of another month or year is another day.
    EXPECT_FALSE(isSameDay(firstSecond, firstSecond + 31 * 86400));
    // No 29 February lies between, so 365 days earlier is 14 March 2025: same day and month, other
    // year.
    EXPECT_FALSE(isSameDay(firstSecond, firstSecond - 365 * 86400));
}

TEST(ChannelUtilsTest, OnlyPlainIdsAreValid) {
    // Ids made of dots alone are refused, but "a.." passes. The explicit length 3 keeps the zero
    // byte in the string; without it the text would end at "a", which is valid. MAX_ID_LENGTH
    // itself is still allowed.
    for (const auto& [id, valid] : std::vector<std::pair<std::string, bool>>{
             {"abc", true}, {"A-z_0.9~", true}, {"..", false}, {".", false}, {"...", false}, {"a..", true},
             {"", false}, {"a/b", false}, {"a?b", false}, {"a&b", false}, {"a#b", false}, {"a%2Fb", false},
             {"a b", false}, {std::string("a\0b", 3), false}, {"\xc3\xa4", false},
             {std::string(MAX_ID_LENGTH, 'x'), true}, {std::string(MAX_ID_LENGTH + 1, 'x'), false}}) {
        EXPECT_EQ(isValidId(id), valid) << id;
    }
}

TEST(ChannelUtilsTest, PathSegmentsAndQueriesAreEncoded) {
    EXPECT_EQ(encodePathSegment("a/b c"), "a%2Fb%20c");
    // A segment of dots alone is escaped, because ".." in a path means the parent folder; the dot
    // in "a.b" stays.
    EXPECT_EQ(encodePathSegment(".."), "%2E%2E");
    EXPECT_EQ(encodePathSegment("a.b"), "a.b");
    EXPECT_EQ(encodeQueryText("a=1&b=%2F+x"), "a=1&b=%2F+x");
    // A "%" stays only before two hex digits, so "%2F" above is kept, while the "%" before the
    // 0xFF byte and the one before the final "4" become "%25".
    EXPECT_EQ(encodeQueryText("a=1 #\r\n%\xff%4"), "a=1%20%23%0D%0A%25%FF%254");
}

}  // namespace
