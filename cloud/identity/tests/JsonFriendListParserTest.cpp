/*
 * Checks how friend lists and user records are read from JSON and written back. A friend answer
 * goes through parseHalvernUsers, which is strict about the friends, since one bad friend empties
 * the whole result, but lenient about the social entries inside them. The record form of toJson
 * and fromJson has its own key names, and its readers put defaults where a value has the wrong
 * type.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "cloud/identity/HalvernUser.h"
#include "cloud/identity/JsonFriendListParser.h"
#include "engine/Settings.h"
#include "engine/util/JSON.h"
#include "testing/LogCapture.h"

namespace {

using qcs::HalvernSocialNetworkProfile;
using qcs::HalvernUser;
using qcs::JsonFriendListParser;

const std::string kFacebook = settings::kFacebookPictureRoot;

TEST(JsonFriendListParserTest, ReadsFriendsAndTheirSocialEntries) {
    const std::vector<HalvernUser> users = JsonFriendListParser::parseHalvernUsers(R"({"socialFriends":[
        {"id":"u1","nickName":"ignored","socialNetworks":[
            {"networkId":"f1","provider":"facebook"},
            {"networkId":"w1","provider":"sinaweibo","socialAttributes":{"avatarUrl":"http://p/w1","name":"Wu"}},
            {"networkId":"x1","provider":"orkut","socialAttributes":{"name":5}},
            {"provider":"facebook"},
            {"networkId":7,"provider":"facebook"},
            "text"]},
        {"id":"u2","socialNetworks":{}},
        {"id":"u3"}],"other":1})");
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[0].accountId, "u1");
    EXPECT_EQ(users[0].nickName, "");
    // Three of the six entries survive. An entry needs a string networkId, so the one without it,
    // the one with 7 and the bare text are dropped. An unknown provider keeps its uid under
    // SOCIAL_NETWORK_NONE, and the numeric name reads as empty. The picture address of f1 is built
    // from its uid, as the entry brings none.
    EXPECT_EQ(users[0].socialNetworkProfiles,
              (std::vector<HalvernSocialNetworkProfile>{
                  {qcs::SOCIAL_NETWORK_FACEBOOK, "f1", kFacebook + "f1/picture?type=normal", ""},
                  {qcs::SOCIAL_NETWORK_SINAWEIBO, "w1", "http://p/w1", "Wu"},
                  {qcs::SOCIAL_NETWORK_NONE, "x1", "", ""}}));
    EXPECT_EQ(users[1], (HalvernUser{"u2", "", {}, "", {}}));
    EXPECT_EQ(users[2], (HalvernUser{"u3", "", {}, "", {}}));
}

TEST(JsonFriendListParserTest, AllOrNothing) {
    // A missing or wrongly typed socialFriends and an empty answer give the empty list silently;
    // broken JSON or a friend without a string id gives it with one warning. The valid u1 ahead of
    // each bad friend shows that friends already read are discarded.
    struct Case {
        const char* answer;
        bool warned;
    } cases[] = {
        {"{}", false},
        {R"({"socialFriends":{"id":"u1"}})", false},
        {"", false},
        {"not json {secret-friend}", true},
        {R"({"socialFriends":[{"id":"u1"},{"nickName":"no id"}]})", true},
        {R"({"socialFriends":[{"id":"u1"},{"id":42}]})", true},
        {R"({"socialFriends":[{"id":"u1"},"u2"]})", true},
    };
    for (const Case& c : cases) {
        testing_support::LogCapture log;
        EXPECT_TRUE(JsonFriendListParser::parseHalvernUsers(c.answer).empty()) << c.answer;
        EXPECT_EQ(log.count("Exception while parsing JSON: "), c.warned ? 1 : 0) << c.answer;
        // Other players' data stays out of the log.
        EXPECT_FALSE(log.contains("secret-friend")) << c.answer;
        EXPECT_FALSE(log.contains("u1")) << c.answer;
    }
}

TEST(JsonFriendListParserTest, RecordFormRoundTrips) {
    const HalvernUser plain{"acc", "Nick", {}, "extra", {{"a", "u", "h", 1, 2}}};
    // The fourth and fifth fields aren't written, nor is an empty profile list, so reading the
    // record back loses exactly those two fields.
    EXPECT_EQ(HalvernUser::toJson(plain).toString(0), R"({"accountId":"acc","nickName":"Nick"})");
    EXPECT_EQ(HalvernUser::fromJson(HalvernUser::toJson(plain)), (HalvernUser{"acc", "Nick", {}, "", {}}));

    const HalvernUser linked{"acc", "", {{qcs::SOCIAL_NETWORK_KAKAOTALK, "k1", "http://a", "K"}, {}}, "", {}};
    const util::JSON json = HalvernUser::toJson(linked);
    EXPECT_EQ(json.toString(0), R"({"accountId":"acc","nickName":"","socialNetworkProfiles":[)"
                                R"({"avatarUrl":"http:\/\/a","name":"K","socialNetwork":4,"uid":"k1"},)"
                                R"({"avatarUrl":"","name":"","socialNetwork":0,"uid":""}]})");
    EXPECT_EQ(HalvernUser::fromJson(json), linked);
}

TEST(JsonFriendListParserTest, RecordReadersTakeWhatFits) {
    struct Case {
        const char* json;
        HalvernSocialNetworkProfile profile;
    } cases[] = {
        {R"({"socialNetwork":"1","uid":"u","avatarUrl":"a","name":"n"})", {qcs::SOCIAL_NETWORK_NONE, "u", "a", "n"}},
        {R"({"socialNetwork":2.7,"uid":3})", {qcs::SOCIAL_NETWORK_SINAWEIBO, "", "", ""}},
        // 2^32 + 1 is clamped, not cut to its low bits (which would be facebook).
        {R"({"socialNetwork":4294967297})", {static_cast<qcs::SocialNetwork>(2147483647), "", "", ""}},
        {"[1]", {}},
        {"[]", {}},
    };
    for (const Case& c : cases) {
        util::JSON json;
        json.parse(c.json);
        EXPECT_EQ(HalvernSocialNetworkProfile::fromJson(json), c.profile) << c.json;
    }
    util::JSON user;
    user.parse(R"({"accountId":1,"nickName":"N","socialNetworkProfiles":[7,{"uid":"x"}]})");
    // Unlike a non-object entry in a friend answer, the 7 isn't skipped: it leaves a default
    // profile in its place.
    EXPECT_EQ(HalvernUser::fromJson(user),
              (HalvernUser{"", "N", {{}, {qcs::SOCIAL_NETWORK_NONE, "x", "", ""}}, "", {}}));
    // Parsing into the same object again must replace its old content, or the nickName N would
    // still show up here.
    user.parse(R"({"socialNetworkProfiles":{"uid":"x"}})");
    EXPECT_EQ(HalvernUser::fromJson(user), HalvernUser());
}

}  // namespace
