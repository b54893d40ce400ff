/*
 * Checks the conversions between the flat records and the request, response and user objects of
 * the social services, together with URL and query-string parsing. The parsers run over tables of
 * input and expected output, while the conversion tests fill one side, convert it and read the
 * other. Requests go from record to object, responses from object to record. The recurring
 * question is what a missing value turns into: an absent optional, an empty string, or a target
 * field left as it was. The tests share no fixture, so each can be read and changed alone.
 */
#include <gtest/gtest.h>

#include "cloud/social/SocialService.h"
#include "cloud/social/SocialServiceUtils.h"
#include "cloud/social/Url.h"

namespace {

using namespace social;
using Map = std::map<std::string, std::string>;

// A piece counts as a pair when it holds exactly one "=". In the first row "c" has none and
// "d=1=2" has two, so both vanish while a and b stay. Either side of the "=" may be empty.
TEST(ParseURLQueryString, TableOfQueries) {
    const struct {
        const char* query;
        // Being a std::map, it compares by name, so the order of the pairs in the query is not
        // part of the check.
        Map pairs;
    } cases[] = {
        {"a=1&b=x%20y&c&d=1=2", {{"a", "1"}, {"b", "x y"}}},
        {"", {}},
        {"a=", {{"a", ""}}},
        {"=v", {{"", "v"}}},
        {"a=1&a=2", {{"a", "2"}}},            // a later name replaces
        {"a=%zz&b=2", {{"b", "2"}}},          // a bad escape drops the pair
        {"a=%C3%A9", {{"a", "\xC3\xA9"}}},    // UTF-8
        {"a=%FF", {}},                        // not UTF-8
        {"a=1+2", {{"a", "1+2"}}},            // "+" stays
        {"k%20ey=1", {{"k%20ey", "1"}}},      // names are not decoded
        {"&&a=1&", {{"a", "1"}}},
    };
    // The query is printed on a mismatch because the failing line is the same for all rows.
    for (const auto& c : cases) EXPECT_EQ(SocialServiceUtils::parseURLQueryString(c.query), c.pairs) << c.query;
}

// A text is either split into parts or rejected whole. In the first row everything after "#" is
// the fragment, so the "?" inside it starts no query. The rejected rows include a raw space,
// broken escapes, a second "#", a scheme that starts with a digit and a port that is not a number.
TEST(UrlParse, ValidAndInvalidTexts) {
    const struct {
        const char* text;
        bool valid;
        const char* scheme;  // null: none
        const char* host;
        const char* query;     // null: none
        const char* fragment;  // null: none
    } cases[] = {
        {"fb123://authorize#target_url=http://x/v?a=1", true, "fb123", "authorize", nullptr, "target_url=http://x/v?a=1"},
        {"https://user@ex.com:8080/p?q=1#f", true, "https", "ex.com", "q=1", "f"},
        {"http://[::1]:80/", true, "http", "[::1]", nullptr, nullptr},
        {"/relative/path?x", true, nullptr, "", "x", nullptr},
        {"mailto:a@b", true, "mailto", "", nullptr, nullptr},
        {"http://ex.com/a%20b", true, "http", "ex.com", nullptr, nullptr},
        {"", false, nullptr, "", nullptr, nullptr},
        {"http://ex.com/a b", false, nullptr, "", nullptr, nullptr},
        {"http://ex.com/%zz", false, nullptr, "", nullptr, nullptr},
        {"http://ex.com/%2", false, nullptr, "", nullptr, nullptr},
        {"a#b#c", false, nullptr, "", nullptr, nullptr},
        {"1http://x", false, nullptr, "", nullptr, nullptr},
        {"http://ex.com:80x/", false, nullptr, "", nullptr, nullptr},
        {"http://ex.com/\xC3\xA9", false, nullptr, "", nullptr, nullptr},
        {"http://ex.com/[x]", false, nullptr, "", nullptr, nullptr},
        {"http://ex.com/\"", false, nullptr, "", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<Url> url = Url::parse(c.text);
        // ASSERT ends the whole test at the first wrong verdict, so the rows after it do not run.
        ASSERT_EQ(url.has_value(), c.valid) << c.text;
        // A rejected text has no parts to compare; the remaining fields of such a row are fillers.
        if (!url) continue;
        // The text comes back exactly as given, with escapes such as "%20" still encoded.
        EXPECT_EQ(url->text(), c.text);
        EXPECT_EQ(url->scheme().has_value(), c.scheme != nullptr) << c.text;
        if (c.scheme) {
            EXPECT_EQ(*url->scheme(), c.scheme);
        }
        EXPECT_EQ(url->host(), c.host) << c.text;
        EXPECT_EQ(url->query().has_value(), c.query != nullptr) << c.text;
        if (c.query) {
            EXPECT_EQ(*url->query(), c.query);
        }
        EXPECT_EQ(url->fragment().has_value(), c.fragment != nullptr) << c.text;
        if (c.fragment) {
            EXPECT_EQ(*url->fragment(), c.fragment);
        }
    }
}

// A title, URL or image URL left out of the record ends up absent in the object, not as an empty
// string, and a mention left out adds no map entry.
TEST(SocialConversions, SharingRequestKeepsOnlyWhatIsGiven) {
    SharingRequest onlyText;
    onlyText.text = "hello";
    auto object = SocialServiceUtils::convertSharingRequest(onlyText);
    EXPECT_EQ(object->sharingType, 0);
    EXPECT_EQ(object->text, "hello");
    EXPECT_FALSE(object->title);
    EXPECT_FALSE(object->url);
    EXPECT_FALSE(object->imageURL);
    EXPECT_TRUE(object->serviceMentions.empty());

    SharingRequest full;
    full.sharingType = 2;
    full.title = "T";
    full.url = "http://ex.com/v";
    full.imageURL = "not a url";  // no valid URL: none
    full.twitterMention = "@tess";
    full.weiboMention = "@tess_wb";
    object = SocialServiceUtils::convertSharingRequest(full);
    EXPECT_EQ(object->sharingType, 2);
    EXPECT_EQ(object->title, "T");
    // ASSERT, because the next check dereferences the URL.
    ASSERT_TRUE(object->url);
    EXPECT_EQ(object->url->text(), "http://ex.com/v");
    EXPECT_FALSE(object->imageURL);
    // The record has a separate field for each network's mention; the object has one map keyed by
    // service name.
    EXPECT_EQ(object->serviceMentions, (Map{{"Twitter", "@tess"}, {"Weibo", "@tess_wb"}}));
}

TEST(SocialConversions, FriendsAndAppRequests) {
    GetFriendsRequest first;
    first.getFriendsType = 1;
    auto friends = SocialServiceUtils::convertGetFriendsRequest(first);
    EXPECT_EQ(friends->getFriendsType, 1);
    EXPECT_FALSE(friends->pagination);
    first.pagination = "next";
    EXPECT_EQ(SocialServiceUtils::convertGetFriendsRequest(first)->pagination, "next");

    AppRequest empty;
    // Unlike a sharing request, an app request turns an unset title into an empty string, while
    // unset customParams become absent and not an empty map.
    auto app = SocialServiceUtils::convertAppRequest(empty);
    EXPECT_TRUE(app->userIds.empty());
    EXPECT_EQ(app->title, "");
    EXPECT_FALSE(app->customParams);
    AppRequest full;
    full.userIds = {"1", "2"};
    full.userInteractionMode = 2;
    full.message = "m";
    full.customParams = {{"k", "v"}};
    app = SocialServiceUtils::convertAppRequest(full);
    EXPECT_EQ(app->userIds, full.userIds);
    EXPECT_EQ(app->userInteractionMode, 2);
    EXPECT_EQ(app->message, "m");
    EXPECT_EQ(app->customParams, full.customParams);
}

// The error alone decides the outcome: without one the result is 1, with one it is 2. The service
// name is mapped to its constant, and an unknown name becomes NONE.
TEST(SocialConversions, ResponseToRecord) {
    SocialServiceResponse ok(PLATFORM_NAME);  // no result object: still a success
    Response record;
    SocialServiceUtils::convertSocialServiceResponse(ok, &record);
    EXPECT_EQ(record.result, 1);
    EXPECT_EQ(record.service, PLATFORM);
    EXPECT_EQ(record.socialNetworkReturnCode, 0);
    EXPECT_EQ(record.socialNetworkMessage, "");

    SocialServiceResponse failed("NoSuchNetwork");
    failed.error = SocialError("NoSuchNetwork", ERROR_SHARING_FAILED);
    failed.socialNetworkMessage = "said no";
    failed.socialNetworkReturnCode = 17;
    // The record of the first response is reused, so the checks below also show that its old
    // values are overwritten.
    SocialServiceUtils::convertSocialServiceResponse(failed, &record);
    EXPECT_EQ(record.result, 2);
    EXPECT_EQ(record.service, NONE);
    EXPECT_EQ(record.socialNetworkMessage, "said no");
    EXPECT_EQ(record.socialNetworkReturnCode, 17);
}

TEST(SocialConversions, UsersProfilesAndFriends) {
    User record;
    record.name = "kept";
    record.customParams = {{"a", "old"}, {"b", "2"}};
    SocialUser user;
    user.userId = "9";
    user.customParams = {{"a", "new"}};
    SocialServiceUtils::convertSocialUser(user, &record);
    EXPECT_EQ(record.userId, "9");
    EXPECT_EQ(record.name, "kept");  // a field the object lacks keeps its value
    // "a" is in both maps and takes the new value; "b" is only in the record and survives, so the
    // maps are merged and not swapped.
    EXPECT_EQ(record.customParams, (Map{{"a", "new"}, {"b", "2"}}));

    GetUserProfileResponse profileRecord;
    // A null object is accepted here and leaves the user id empty.
    SocialServiceUtils::convertSocialUserProfile(nullptr, &profileRecord);
    EXPECT_EQ(profileRecord.user.userId, "");
    SocialUserProfile profile;
    profile.userId = "3";
    profile.accessToken = "tok";
    SocialServiceUtils::convertSocialUserProfile(&profile, &profileRecord);
    EXPECT_EQ(profileRecord.user.userId, "3");
    EXPECT_EQ(profileRecord.accessToken, "tok");
    EXPECT_EQ(profileRecord.appId, "");

    SharingResponse sharingRecord;
    SocialServiceUtils::convertSocialSharingResult(nullptr, &sharingRecord);
    SocialSharingResult sharing;
    sharing.sharedPostId = "3_1";
    SocialServiceUtils::convertSocialSharingResult(&sharing, &sharingRecord);
    EXPECT_EQ(sharingRecord.sharedPostId, "3_1");

    GetFriendsResponse friendsRecord;
    friendsRecord.friends.resize(5);  // extra records go
    SocialGetFriendsResult result;
    for (const char* id : {"a", "b", "c"}) {
        SocialUser u;
        u.userId = id;
        result.friends.push_back(u);
    }
    // Five records stand before the call and three friends come in, so the list has to shrink to 3
    // and keep their order.
    SocialServiceUtils::convertSocialGetFriendsResult(&result, &friendsRecord);
    ASSERT_EQ(friendsRecord.friends.size(), 3u);
    EXPECT_EQ(friendsRecord.friends[0].userId, "a");
    EXPECT_EQ(friendsRecord.friends[2].userId, "c");
    EXPECT_EQ(friendsRecord.nextPage, "");
}

}  // namespace
