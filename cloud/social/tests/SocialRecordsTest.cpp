/*
 * Fixes the values that callers of the social records can rely on: the numbers and names of the
 * services, the defaults of a fresh record and the exact text of toString. The texts are compared
 * character by character, so a change to a separator or to the field order fails here.
 */
#include <gtest/gtest.h>

#include "cloud/social/GetFriendsResponse.h"
#include "cloud/social/GetUserProfileResponse.h"
#include "cloud/social/SharingResponse.h"
#include "cloud/social/SocialService.h"

namespace {

using namespace social;

TEST(SocialServiceNames, NameAndValueBothWays) {
    const struct {
        int value;
        const char* name;
    } cases[] = {{1, "Facebook"}, {2, "Weibo"},    {3, "Twitter"}, {4, "Others"},
                 {5, "Platform"}, {6, "KakaoTalk"}};
    for (const auto& c : cases) {
        EXPECT_EQ(serviceName(static_cast<SocialService>(c.value)), c.name);
        EXPECT_EQ(serviceFromName(c.name), c.value) << c.name;
    }
    // A number outside 1 to 6 gives an empty name, including negative and very large ones.
    for (int value : {0, 7, -1, 1 << 30}) EXPECT_EQ(serviceName(static_cast<SocialService>(value)), "") << value;
    // The match is exact: different case, a trailing space or newline, or a shortened name all
    // give NONE.
    for (const char* text : {"facebook", "Facebook ", "", "FACEBOOK", "Platform\n", "Kakao"})
        EXPECT_EQ(serviceFromName(text), NONE) << '"' << text << '"';
}

TEST(SocialRecords, DefaultsAreThoseOfNoOutcome) {
    const Response response;
    EXPECT_EQ(response.result, 0);
    EXPECT_EQ(response.service, 0);
    EXPECT_EQ(response.socialNetworkReturnCode, -32767);
    EXPECT_EQ(response.toString(), "");
    const GetFriendsResponse friends;
    EXPECT_EQ(friends.socialNetworkReturnCode, -32767);
    EXPECT_TRUE(friends.friends.empty());
}

TEST(SocialRecords, ToStringTexts) {
    User plain;
    plain.userId = "7";
    plain.userName = "tess";
    plain.name = "Tess T";
    plain.profileImageURL = "http://x/7.png";
    EXPECT_EQ(plain.toString(), "userId: 7, userName: tess, name: Tess T, profileImageURL: http://x/7.png");

    User custom;
    custom.customParams = {{"a", "1"}};
    // The custom parameters are printed as JSON, and only when there are some; the plain user
    // above has no such part. Empty fields keep their labels.
    EXPECT_EQ(custom.toString(), "userId: , userName: , name: , profileImageURL: , customParams: {\"a\":\"1\"}");

    GetUserProfileResponse profile;
    profile.user = plain;
    profile.accessToken = "tok";
    profile.result = 1;  // the base's fields are not printed
    EXPECT_EQ(profile.toString(), plain.toString() + ", accessToken: tok, appId: ");

    SharingResponse sharing;
    sharing.sharedPostId = "7_1";
    EXPECT_EQ(sharing.toString(), "sharedPostId: 7_1");

    GetFriendsResponse none;
    none.nextPage = "p2";
    // Each friend adds "{...} " with a trailing space, so an empty list leaves just the space
    // after the colon.
    EXPECT_EQ(none.toString(), "friends: . Next page: p2");
    GetFriendsResponse two;
    two.friends = {plain, custom};
    EXPECT_EQ(two.toString(), "friends: {" + plain.toString() + "} {" + custom.toString() + "} . Next page: ");
}

// The facade hands records through base references; each still prints its own fields.
TEST(SocialRecords, ToStringIsVirtual) {
    SharingResponse sharing;
    sharing.sharedPostId = "9";
    const Response& base = sharing;
    EXPECT_EQ(base.toString(), "sharedPostId: 9");
}

}  // namespace
