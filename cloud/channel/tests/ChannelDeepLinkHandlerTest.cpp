/*
 * Checks how a link's text becomes a video or channel record. The handler takes ids from the link,
 * or from an app link that a callback recognises, and looks them up in the channel model. An id
 * the model lacks gives a record with little more than the ids, while a malformed id or stored
 * entry gives the empty record. Several tests share one stored list with sound and deliberately
 * misshapen entries. The last test runs the whole path, from the cloud's list through the saved
 * model to the handler.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "cloud/channel/ChannelDeepLinkHandler.h"
#include "cloud/channel/ChannelModel.h"
#include "cloud/channel/ChannelRequests.h"
#include "cloud/channel/ChannelUtils.h"
#include "cloud/channel/tests/ChannelTestSupport.h"
#include "cloud/social/AppLinkData.h"
#include "engine/Settings.h"
#include "engine/util/JSON.h"
#include "testing/EventPump.h"

namespace {

using channel::ChannelDeepLinkHandler;
using channel::ChannelInfo;
using channel::ChannelModel;
using channel::VideoInfo;

// The entries whose ids start with "bad" have one field of the wrong type each, so a failure
// points at that field. Of the two sound videos, shared carries its own sharing address and abc
// does not. Category c2 has a number among its content ids, and c3 has a text where the list
// belongs.
const std::string STORED = R"({"content": [
    {"id": "abc", "contentUrl": "http://s/abc.mp4", "title": "T", "categories": ["a", "b"], "length": 120000,
     "noAds": true, "marketingName": "M", "thumbnailUrl": "http://s/t.png", "sharingDescription": "D",
     "ageRating": "FI_7", "cuePoints": [{"name": "ad", "type": "break", "milliseconds": 30000}, {"type": "quartile"}]},
    {"id": "shared", "contentUrl": "http://s/s.mp4", "sharingUrl": "https://share/s"},
    {"id": "badlength", "contentUrl": "u", "length": "long"},
    {"id": "badcategory", "contentUrl": "u", "categories": [1]},
    {"id": "badcue", "contentUrl": "u", "cuePoints": [1]},
    {"id": "badcuename", "contentUrl": "u", "cuePoints": [{"name": 3}]}],
  "categories": [{"id": "c1", "title": "C", "marketingName": "CM", "content": ["abc", "shared"]},
                 {"id": "c2", "content": ["x", 5]}, {"id": "c3", "content": "x"}]})";

lang::Ptr<ChannelModel> storedModel() {
    lang::Ptr<ChannelModel> model(new ChannelModel(""));
    model->setContentVideos(STORED, "1");
    return model;
}

// No address is a social network's app link.
bool noAppLink(const std::string&, social::AppLinkData*) {
    return false;
}

struct Ids {
    std::string videoId, groupId;
    bool operator==(const Ids&) const = default;
};

// gtest prints a failed comparison with this; it is found because it sits in the same namespace as
// Ids.
std::ostream& operator<<(std::ostream& out, const Ids& ids) {
    return out << "{" << ids.videoId << ", " << ids.groupId << "}";
}

TEST(ChannelDeepLinkHandlerTest, VideoLinksGiveTheirIdsByTheFirstPatternFound) {
    const ChannelDeepLinkHandler handler(nullptr, noAppLink);
    const std::string site = settings::kChannelWebHost;
    const std::string service = settings::kChannelCloudHost;
    // In a video link the id ends at the next slash. If there is one, the group is written too: g1
    // for video/abc/group/g1, empty for video/abc/more. With no slash, as in video/abc, the group
    // stays as it was. A channels link with two segments takes the second as the id and empties
    // the group. When an address holds both forms, the video part wins, giving x. Encoded slashes
    // are not decoded here, so x%2Fy%2Fclip matches nothing.
    for (const auto& [address, ids] : std::vector<std::pair<std::string, Ids>>{
             {"p://zuruzov/video/abc", {"abc", "before"}},
             {"p://zuruzov/video/abc/group/g1/x", {"abc", "g1"}},
             {"p://zuruzov/video/abc/group/g1", {"abc", "g1"}},
             {"p://zuruzov/video/abc/more", {"abc", ""}},
             {"p://zuruzov/video/", {"", "before"}},
             {"p://zuruzov/channels/c/v", {"v", ""}},
             {"p://zuruzov/channels/c/", {"", ""}},
             {"p://zuruzov/channels/v", {"v", "before"}},
             {"https://" + site + "/channels/c1/v9", {"v9", ""}},
             {"https://" + service + "/channel/1.2/v9", {"v9", ""}},
             {"p://zuruzov/channels/c/zuruzov/video/x", {"x", "before"}},
             {"p://x%2Fy%2Fclip", {"before", "before"}},
             {"p://nothing/here", {"before", "before"}}}) {
        // The marker text "before" tells an output left untouched from one set to empty.
        Ids got{"before", "before"};
        handler.parseVideoUrl(address, got.videoId, got.groupId);
        EXPECT_EQ(got, ids) << address;
    }
}

TEST(ChannelDeepLinkHandlerTest, AKnownVideoReadsFromTheModelAndAnUnknownOneIsToFetch) {
    const ChannelDeepLinkHandler handler(storedModel(), noAppLink);
    const VideoInfo known = handler.getVideoInfo("p://zuruzov/video/abc/group/g1");
    EXPECT_EQ(known.id, "abc");
    // The group comes from the link, not from the stored video.
    EXPECT_EQ(known.groupId, "g1");
    EXPECT_EQ(known.contentUrl, "http://s/abc.mp4");
    // The stored categories are a and b; the record takes the later one.
    EXPECT_EQ(known.category, "b");
    EXPECT_EQ(known.length, 120000);
    EXPECT_TRUE(known.noAds);
    EXPECT_TRUE(known.shareable);
    EXPECT_FALSE(known.started);
    EXPECT_EQ(known.title + known.marketingName + known.thumbnailUrl + known.sharingDescription + known.ageRating,
              "TMhttp://s/t.pngDFI_7");
    // The built sharing address with the built-in base: the base and the id.
    EXPECT_EQ(known.sharingUrl, channel::sharingBaseUrl + "abc");
    ASSERT_EQ(known.cuePoints.size(), 2u);
    EXPECT_EQ(known.cuePoints[0].name, "ad");
    EXPECT_EQ(known.cuePoints[0].type, "break");
    // Stored as 30000 milliseconds, read as 30 seconds.
    EXPECT_FLOAT_EQ(known.cuePoints[0].time, 30.0f);
    // Each cue point starts afresh.
    EXPECT_EQ(known.cuePoints[1].name, "");
    EXPECT_EQ(known.cuePoints[1].type, "quartile");
    EXPECT_EQ(known.cuePoints[1].time, 0.0f);

    // A stored sharing address is used as it is, instead of a built one.
    EXPECT_EQ(handler.getVideoInfo("p://zuruzov/channels/c1/shared").sharingUrl, "https://share/s");
    const VideoInfo unknown = handler.getVideoInfo("p://zuruzov/video/zzz/group/g2");
    EXPECT_EQ(unknown.id, "zzz");
    EXPECT_EQ(unknown.groupId, "g2");
    // An id without a content address is how a caller can tell that the video still has to be
    // fetched.
    EXPECT_TRUE(unknown.contentUrl.empty());
    EXPECT_FALSE(unknown.shareable);
}

TEST(ChannelDeepLinkHandlerTest, BadIdsAndBadlyShapedStoredVideosGiveTheEmptyRecord) {
    const ChannelDeepLinkHandler handler(storedModel(), noAppLink);
    // Most of these fail on the link itself: an id that is empty, absent, overlong, or holds a
    // question mark or dot segments. A bad group voids the record too, even though abc is a known
    // id. The last four name stored videos with a wrongly typed field.
    for (const std::string& address : std::vector<std::string>{"p://zuruzov/channels/c/", "p://nothing", "p://zuruzov/video/abc?x=1", "p://zuruzov/video/a%2F..",
          "p://zuruzov/video/../group/g", "p://zuruzov/video/abc/group/g?x", "p://zuruzov/channels/c/..",
          "p://zuruzov/video/" + std::string(200, 'a'), "p://zuruzov/video/badlength",
          "p://zuruzov/video/badcategory", "p://zuruzov/video/badcue", "p://zuruzov/video/badcuename"}) {
        const VideoInfo video = handler.getVideoInfo(address);
        EXPECT_TRUE(video.id.empty()) << address;
        EXPECT_TRUE(video.groupId.empty()) << address;
        EXPECT_FALSE(video.shareable) << address;
    }
}

TEST(ChannelDeepLinkHandlerTest, AppLinksOfVideosHaveTheirSlashesDecoded) {
    struct Case {
        bool isAppLink;
        int32_t type;
        std::string value, videoId;
    };
    // Type 1 is the video case. Its %2F is decoded in either letter case and the last segment is
    // the id: x%2Fy%2Fclip becomes x/y/clip and gives clip, while a trailing slash gives an empty
    // id. With type 2, or when the callback answers false, no id results.
    for (const Case& c : std::vector<Case>{{true, 1, "x%2Fy%2Fclip", "clip"},
                                           {true, 1, "x%2fy%2fabc", "abc"},
                                           {true, 1, "x%2Fy%2F", ""},
                                           {true, 2, "x%2Fy%2Fclip", ""},
                                           {false, 1, "", ""}}) {
        std::string asked;
        const ChannelDeepLinkHandler handler(storedModel(), [&](const std::string& address, social::AppLinkData* link) {
            asked = address;
            EXPECT_EQ(link->type, 0);
            EXPECT_TRUE(link->value.empty());
            link->type = c.type;
            link->value = c.value;
            return c.isAppLink;
        });
        const VideoInfo video = handler.getVideoInfo("fb123://x%2Fy%2Fclip");
        EXPECT_EQ(asked, "fb123://x%2Fy%2Fclip");
        EXPECT_EQ(video.id, c.videoId) << c.value;
        EXPECT_TRUE(video.groupId.empty());
    }
    // The app link's path is the link path a web-site base builds on.
    const std::string saved = channel::sharingBaseUrl;
    channel::sharingBaseUrl = "https://site/";
    const ChannelDeepLinkHandler handler(storedModel(), [](const std::string&, social::AppLinkData* link) {
        link->type = 1;
        link->value = "https://site%2Fchannels%2Fc1%2Fabc";
        return true;
    });
    // The channel part of the link survives; the base plus the id, as with the built-in base,
    // would have lost channels/c1.
    EXPECT_EQ(handler.getVideoInfo("fb://any").sharingUrl, "https://site/channels/c1/abc");
    channel::sharingBaseUrl = saved;
}

TEST(ChannelDeepLinkHandlerTest, GroupLinksNameAGroupAndAChannel) {
    const ChannelDeepLinkHandler handler(storedModel(), noAppLink);
    struct Case {
        std::string address, groupId, channelId;
    };
    // A group needs a slash after it, so group/g1 gives nothing and group/g1/ gives g1 with no
    // channel. Slashes encoded in either letter case are decoded, unlike in parseVideoUrl. With a
    // question mark and an ampersand in the ids, both come back empty.
    for (const Case& c : std::vector<Case>{{"p://zuruzov/group/g1/channel/c1", "g1", "c1"},
                                           {"p://zuruzov/group/g1/channel/c1/more", "g1", "c1"},
                                           {"p://zuruzov/group/g1", "", ""},
                                           {"p://zuruzov/group/g1/", "g1", ""},
                                           {"p://zuruzov%2Fgroup%2Fg1%2Fchannel%2Fc1", "g1", "c1"},
                                           {"p:%2F%2fzuruzov%2fgroup%2fg1%2fchannel%2fc1", "g1", "c1"},
                                           {"p://zuruzov/group/g?1/channel/c&1", "", ""},
                                           {"p://zuruzov/video/abc", "", ""}}) {
        EXPECT_EQ(handler.getGroupId(c.address), c.groupId) << c.address;
        EXPECT_EQ(handler.getChannelId(c.address), c.channelId) << c.address;
    }
    const ChannelInfo known = handler.getChannelInfo("p://zuruzov/group/g1/channel/c1");
    EXPECT_EQ(known.id, "c1");
    EXPECT_EQ(known.groupId, "g1");
    EXPECT_EQ(known.title, "C");
    EXPECT_EQ(known.marketingName, "CM");
    EXPECT_EQ(known.content, (std::vector<std::string>{"abc", "shared"}));
    // A channel the model does not hold keeps the ids from the link, with an empty title.
    const ChannelInfo unknown = handler.getChannelInfo("p://zuruzov/group/g1/channel/c9");
    EXPECT_EQ(unknown.id, "c9");
    EXPECT_EQ(unknown.groupId, "g1");
    EXPECT_TRUE(unknown.title.empty());
    const ChannelInfo groupOnly = handler.getChannelInfo("p://zuruzov/group/g1/");
    EXPECT_EQ(groupOnly.id, "");
    EXPECT_EQ(groupOnly.groupId, "g1");
    for (const std::string address : {"p://zuruzov/group/g1", "p://nothing",
                                      "p://zuruzov/group/g1/channel/c2", "p://zuruzov/group/g1/channel/c3"}) {
        const ChannelInfo info = handler.getChannelInfo(address);
        EXPECT_TRUE(info.content.empty()) << address;
        // Channel links are left out here because the c3 record keeps its id, as checked below.
        if (address.find("/channel/") == std::string::npos) {
            EXPECT_TRUE(info.id.empty() && info.groupId.empty()) << address;
        }
    }
    // A "content" that is not an array is skipped; a bad element is the empty record.
    EXPECT_EQ(handler.getChannelInfo("p://zuruzov/group/g1/channel/c3").id, "c3");
    // The 5 among the content ids of c2 voids the whole record, id included.
    EXPECT_EQ(handler.getChannelInfo("p://zuruzov/group/g1/channel/c2").id, "");
}

TEST(ChannelDeepLinkHandlerTest, ParsingAVideoTextGivesTheEmptyRecordForAnyFailure) {
    const ChannelDeepLinkHandler handler(nullptr, noAppLink);
    // Optional fields of the wrong type fall back to their defaults: a number as title gives an
    // empty one, the text "yes" leaves noAds false, and an object for cuePoints gives no cue
    // points.
    const VideoInfo good = handler.parseVideoInfo(R"({"id": "v", "contentUrl": "u", "categories": [],
                                                      "title": 5, "noAds": "yes", "cuePoints": {}})");
    EXPECT_EQ(good.id, "v");
    EXPECT_TRUE(good.category.empty());
    EXPECT_TRUE(good.title.empty());
    EXPECT_FALSE(good.noAds);
    EXPECT_TRUE(good.cuePoints.empty());
    EXPECT_EQ(good.sharingUrl, channel::sharingBaseUrl + "v");
    // Here the fault lies in a required field or in the type of length, a category or a cue point
    // time, and that voids the record instead of just the field.
    for (const std::string text : {"", "null", "not json", "[]", R"({"id": "v"})", R"({"contentUrl": "u"})",
                                   R"({"id": 1, "contentUrl": "u"})", R"({"id": "v", "contentUrl": "u", "length": true})",
                                   R"({"id": "v", "contentUrl": "u", "categories": [{}]})",
                                   R"({"id": "v", "contentUrl": "u", "cuePoints": [{"milliseconds": "1"}]})"}) {
        const VideoInfo video = handler.parseVideoInfo(text);
        EXPECT_TRUE(video.id.empty() && video.contentUrl.empty() && !video.shareable) << text;
    }
    // A required type raises where createVideoInfo is called directly.
    util::JSON bad;
    bad.parse(R"({"id": "v", "contentUrl": "u", "length": "x"})");
    // parseVideoInfo turns this failure into the empty record; a direct caller of createVideoInfo
    // has to handle the exception.
    EXPECT_THROW(handler.createVideoInfo(bad, ""), util::JSON::BadType);
}

TEST(ChannelDeepLinkHandlerTest, OnePendingVideoIsKeptUntilCleared) {
    ChannelDeepLinkHandler handler(nullptr, noAppLink);
    EXPECT_FALSE(handler.hasPendingVideo());
    handler.setPendingVideo({"v1", 320, 480});
    // There is a single slot, so v2 replaces v1 and nothing queues.
    handler.setPendingVideo({"v2", 640, 960});
    EXPECT_TRUE(handler.hasPendingVideo());
    EXPECT_EQ(handler.getPendingVideo().videoId, "v2");
    EXPECT_EQ(handler.getPendingVideo().height, 960);
    handler.clearPendingVideo();
    EXPECT_FALSE(handler.hasPendingVideo());
    // The getter still answers after clearing, with a zero width, so hasPendingVideo is the way to
    // tell whether a video is waiting.
    EXPECT_EQ(handler.getPendingVideo().width, 0);
}

TEST(ChannelDeepLinkHandlerTest, AListFetchedFromTheCloudFeedsTheModelAndTheLinks) {
    channel_test::ChannelCloud env;
    env.configure();
    env.channelService->setList("content", {{"content",
                                             {{{"id", "v1"}, {"contentUrl", "http://s/v1.mp4"}, {"title", "One"}},
                                              {{"id", "v2"}, {"contentUrl", "http://s/v2.mp4?t=3"}}}},
                                            {"categories", {{{"id", "c1"}, {"content", {"v1", "v2"}}}}}});
    lang::Ptr<channel::ChannelRequests> requests(new channel::ChannelRequests(env.configuration, env.identity));
    lang::Ptr<ChannelModel> model(new ChannelModel(""));
    bool stored = false;
    // The answer arrives while events are pumped. The callback writes to locals by reference, so
    // the test has to wait before it reads them.
    requests->getAllVideos("ZuruzOv", [&](const std::string& list) {
        model->setContentVideos(list, channel::timeToString(std::time(nullptr)));
        stored = true;
    }, [] {});
    ASSERT_TRUE(testing_support::pumpUntil([&] { return stored; }, std::chrono::seconds(60)));
    const ChannelModel restored(model->toString());
    // Built from the model's saved text, so the checks below also cover saving and restoring.
    const ChannelDeepLinkHandler handler(lang::Ptr<ChannelModel>(new ChannelModel(model->toString())), noAppLink);
    VideoInfo video = handler.getVideoInfo("p://zuruzov/video/v2");
    EXPECT_EQ(video.contentUrl, "http://s/v2.mp4?t=3");
    channel::prepareVideoUrls(video, env.configuration->getDeviceQuery());
    // The query of the content address comes first, then the video's id; the device query passed
    // in does not show up in this field.
    EXPECT_EQ(video.playbackQuery, "t=3&id=v2");
    EXPECT_EQ(handler.getChannelInfo("p://zuruzov/group/ZuruzOv/channel/c1").content,
              (std::vector<std::string>{"v1", "v2"}));
    // The single video answer reads as one record.
    std::string single;
    requests->getVideos("v1", "ZuruzOv", [&](const std::string& text) { single = text; }, [] {});
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !single.empty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(handler.parseVideoInfo(single).title, "One");
    // Lets outstanding requests finish before the locals that the callbacks refer to go out of
    // scope.
    requests->waitUntilIdle(std::chrono::seconds(60));
}

}  // namespace
