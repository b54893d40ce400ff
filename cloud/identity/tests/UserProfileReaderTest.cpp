/*
 * Checks how user profiles are read from the cloud's JSON, how they are written back for an
 * update, and how a search answer is split into users. The reader is lenient about content and
 * strict about syntax: members of the wrong kind are skipped or entered empty, while text that is
 * not JSON throws. A search answer is read line by line, and there even an unreadable line is only
 * skipped.
 */
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "cloud/core/CloudServiceException.h"
#include "cloud/identity/UserProfileReader.h"
#include "engine/Settings.h"
#include "engine/util/JSON.h"

namespace {

using qcs::AvatarAsset;
using qcs::HalvernSocialNetworkProfile;
using qcs::UserProfile;
using Map = std::map<std::string, std::string>;

UserProfile read(const std::string& text) {
    return qcs::parseUserProfile(text);
}

// Taken from the settings, so the expected picture addresses follow the configured root.
const std::string kFacebook = settings::kFacebookPictureRoot;

// Members of plid go in first and those of personal over them, so nickName ends as "Nick" while
// gender, which only plid has, remains. Booleans become the words true and false.
TEST(UserProfileReaderTest, PersonalMergesPlidThenPersonal) {
    const UserProfile profile = read(R"({"accountId":"A1","publicAccountId":"P1",
        "plid":{"email":"e@x.org","isConfirmed":true,"nickName":"from-plid","gender":"f"},
        "personal":{"nickName":"Nick","age":33,"tags":["x"],"none":null,"flag":false},
        "phoneNumber":{"phoneNumber":"+1 555","verified":true},
        "facebook":{"id":"fb1","friends":{"n":1}}})");
    EXPECT_EQ(profile.getAccountId(), "A1");
    EXPECT_EQ(profile.getPublicAccountId(), "P1");
    // Other kinds of values are still entered, empty.
    EXPECT_EQ(profile.getPersonal(), (Map{{"email", "e@x.org"},
                                          {"isConfirmed", "true"},
                                          {"nickName", "Nick"},
                                          {"gender", "f"},
                                          {"age", ""},
                                          {"tags", ""},
                                          {"none", ""},
                                          {"flag", "false"}}));
    EXPECT_EQ(profile.getNickName(), "Nick");
    // An attribute that is not there reads as an empty string, just like one whose value could not
    // be kept.
    EXPECT_EQ(profile.getPersonalAttribute("missing"), "");
    EXPECT_EQ(profile.getPhoneNumber(), (Map{{"phoneNumber", "+1 555"}, {"verified", "true"}}));
    EXPECT_EQ(profile.getFacebook(), (Map{{"id", "fb1"}, {"friends", ""}}));
    EXPECT_TRUE(profile.getAvatarPaths().empty());
}

// A known member of an unexpected kind counts as absent, so the result equals a default profile.
TEST(UserProfileReaderTest, MembersOfTheWrongKindAreIgnored) {
    const UserProfile profile = read(R"({"accountId":5,"publicAccountId":null,"plid":"x","personal":[1],
        "phoneNumber":true,"facebook":3,"socialNetworks":{"provider":"facebook"},"externalNetworks":"facebook"})");
    EXPECT_EQ(profile, UserProfile());
    // Empty text and a root that is an array also give a default profile instead of an error.
    for (const char* text : {"", "[]", "[7]", "{}"}) EXPECT_EQ(read(text), UserProfile()) << text;
}

TEST(UserProfileReaderTest, TextThatIsNotJsonFails) {
    for (const char* text : {"{", "not json", R"({"a":1}x)"}) {
        // Caught by hand because the message and the code are both checked. ADD_FAILURE covers the
        // case in which nothing is thrown.
        try {
            read(text);
            ADD_FAILURE() << text;
        } catch (const qcs::CloudServiceException& e) {
            EXPECT_EQ(std::string(e.what()), "JSON parse error when parsing user profile");
            EXPECT_EQ(e.getErrorCode(), -1);
        }
    }
}

// Each array element yields one asset that starts from the values of the one before. The second
// gives only a dimension, so it repeats the first with 128; the third changes only the size to
// 2000; the last is a string and repeats the fourth whole.
TEST(UserProfileReaderTest, ImageAssetsCarryFieldsOver) {
    const UserProfile profile = read(R"({"personal":{"avatarId":"av9","imageAssets":[
        {"url":"http://h/a_64.png","hash":"H1","dimension":64,"size":1000},
        {"dimension":128},
        {"url":"http://h/c.png","size":2000},
        {"url":"http://h/d.png","hash":"H4","size":1e30,"dimension":-1e30},
        "not an object"]}})");
    // The lowest int is written as -2147483647 - 1 because the literal 2147483648 does not fit an
    // int, and the wider type would be a narrowing error inside braces.
    const std::vector<AvatarAsset> expected{
        {"av9", "http://h/a_64.png", "H1", 1000, 64},
        {"av9", "http://h/a_64.png", "H1", 1000, 128},
        // A url without a hash is not taken.
        {"av9", "http://h/a_64.png", "H1", 2000, 128},
        // Out-of-range numbers are clamped, not wrapped.
        {"av9", "http://h/d.png", "H4", 2147483647, -2147483647 - 1},
        {"av9", "http://h/d.png", "H4", 2147483647, -2147483647 - 1},
    };
    EXPECT_EQ(profile.getAvatarAssets(), expected);
    // An imageAssets member that is not an array gives no assets.
    EXPECT_TRUE(read(R"({"personal":{"imageAssets":{}}})").getAvatarAssets().empty());
    // Nothing comes before the first asset, so its missing avatar id, size and dimension are empty
    // and zero.
    EXPECT_EQ(read(R"({"personal":{"imageAssets":[{"url":"u","hash":"h"}]}})").getAvatarAssets(),
              (std::vector<AvatarAsset>{{"", "u", "h", 0, 0}}));
}

// The list comes from socialNetworks, and the first entry of externalNetworks is kept apart as the
// external profile. In the second row f9 is taken and w2 is ignored. A Facebook entry whose
// attributes hold no usable avatarUrl gets an address built from its id, as f1 does, whose
// avatarUrl is a number.
TEST(UserProfileReaderTest, SocialNetworksAndTheExternalNetwork) {
    struct Case {
        const char* label;
        std::string networks, external;
        std::vector<HalvernSocialNetworkProfile> list;
        HalvernSocialNetworkProfile externalProfile;
    } cases[] = {
        {"an entry without id is left out; an unknown provider stays with network 0",
         R"([{"provider":"facebook"},{"provider":"myspace","id":"m1"},
             {"provider":"sinaweibo","id":"w1","socialAttributes":{"name":"W","avatarUrl":"http://p/w"}},
             {"provider":"facebook","id":"f1","socialAttributes":{"name":"F","avatarUrl":5}}])",
         "[]",
         {{qcs::SOCIAL_NETWORK_NONE, "m1", "", ""},
          {qcs::SOCIAL_NETWORK_SINAWEIBO, "w1", "http://p/w", "W"},
          {qcs::SOCIAL_NETWORK_FACEBOOK, "f1", kFacebook + "f1/picture?type=normal", "F"}},
         {}},
        {"an external network not in the list is appended",
         R"([{"provider":"gamecenter","id":"g1"}])",
         R"([{"provider":"facebook","id":"f9"},{"provider":"sinaweibo","id":"w2"}])",
         {{qcs::SOCIAL_NETWORK_GAMECENTER, "g1", "", ""}, {qcs::SOCIAL_NETWORK_FACEBOOK, "f9", "", ""}},
         {qcs::SOCIAL_NETWORK_FACEBOOK, "f9", "", ""}},
        {"a listed external network takes the entry's name and picture; the list is unchanged",
         R"([{"provider":"facebook","id":"f9","socialAttributes":{"name":"Fay"}}])",
         R"([{"provider":"facebook","id":"f9"}])",
         {{qcs::SOCIAL_NETWORK_FACEBOOK, "f9", kFacebook + "f9/picture?type=normal", "Fay"}},
         {qcs::SOCIAL_NETWORK_FACEBOOK, "f9", kFacebook + "f9/picture?type=normal", "Fay"}},
        {"an external network without uid or network is not appended",
         "[]", R"([{"provider":"facebook"}])", {}, {qcs::SOCIAL_NETWORK_FACEBOOK, "", "", ""}},
        {"", "[]", R"([{"provider":"tumblr","id":"t"}])", {}, {qcs::SOCIAL_NETWORK_NONE, "t", "", ""}},
    };
    for (const Case& c : cases) {
        // Both columns are JSON text pasted into the object, so they must be valid JSON
        // themselves.
        const UserProfile profile =
            read(R"({"socialNetworks":)" + c.networks + R"(,"externalNetworks":)" + c.external + "}");
        EXPECT_EQ(profile.getSocialNetworkProfiles(), c.list) << c.label;
        EXPECT_EQ(profile.getExternalNetworkProfile(), c.externalProfile) << c.label;
    }
}

// The update carries neither email nor isConfirmed, even though reading merged them into the
// personal map. If nothing else is left there, personal is written as null instead of an empty
// object.
TEST(UserProfileReaderTest, UpdateObjectLeavesOutTheLoginAttributes) {
    const UserProfile profile =
        read(R"({"plid":{"email":"e@x.org","isConfirmed":true},"personal":{"nickName":"Nick"}})");
    EXPECT_EQ(qcs::userProfileToJson(profile).toString(0), R"({"personal":{"nickName":"Nick"}})");
    // An empty phone number leaves the whole phoneNumber member out.
    EXPECT_EQ(qcs::userProfileToJson(read(R"({"plid":{"email":"e"},"phoneNumber":{"phoneNumber":""}})")).toString(0),
              R"({"personal":null})");
    EXPECT_EQ(qcs::userProfileToJson(UserProfile()).toString(0), R"({"personal":null})");
    // The members come out in alphabetical order, country before phoneNumber, although the input
    // had them the other way round. The text comparison relies on that.
    EXPECT_EQ(qcs::userProfileToJson(read(R"({"phoneNumber":{"phoneNumber":"+49 1","country":"de"}})")).toString(0),
              R"({"personal":null,"phoneNumber":{"country":"de","phoneNumber":"+49 1"}})");
}

// Of the lines given, three are objects and become users, in order. The plain text, the array and
// the blank line are dropped without ending the read, and a line ending in a carriage return and
// newline is accepted.
TEST(UserProfileReaderTest, SearchAnswerSkipsLinesItCannotRead) {
    const std::string answer =
        R"({"publicAccountId":"p1","personal":{"nickName":"One","avatarId":"a","imageAssets":[{"url":"u","hash":"h","size":3,"dimension":64}]},"socialNetworks":[{"provider":"facebook","id":"f1","socialAttributes":{"avatarUrl":"http://x/1"}}]})"
        "\n"
        "not json\n"
        "[1,2]\n"
        "\n"
        R"({"publicAccountId":"p2","accountId":"private","personal":{"nickName":7}})"
        "\r\n"
        R"({"personal":{"nickName":"NoId"}})"
        "\n";
    const std::vector<qcs::HalvernUser> users = qcs::readSearchedUsers(answer);
    // Asserted, because the checks below index up to users[2].
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[0].accountId, "p1");
    EXPECT_EQ(users[0].nickName, "One");
    EXPECT_EQ(users[0].avatarAssets, (std::vector<AvatarAsset>{{"a", "u", "h", 3, 64}}));
    // The address given in the answer is used as it is, not one built from the id.
    EXPECT_EQ(users[0].socialNetworkProfiles,
              (std::vector<HalvernSocialNetworkProfile>{{qcs::SOCIAL_NETWORK_FACEBOOK, "f1", "http://x/1", ""}}));
    // A user's accountId is filled from publicAccountId; the answer's own accountId, "private", is
    // not used.
    EXPECT_EQ(users[1].accountId, "p2");
    EXPECT_EQ(users[1].nickName, "");
    // A line without an id still gives a user, so callers can meet an empty accountId.
    EXPECT_EQ(users[2].accountId, "");
    EXPECT_EQ(users[2].nickName, "NoId");
    EXPECT_TRUE(qcs::readSearchedUsers("").empty());
}

// Reading merges into the map: x is overwritten, y is added and z, which the object lacks, stays.
// A member that is a string or is missing altogether changes nothing.
TEST(UserProfileReaderTest, StringMembersAddToWhatIsThere) {
    util::JSON object;
    object.parse(R"({"a":{"x":"1","y":true},"b":"no"})");
    Map into{{"x", "old"}, {"z", "kept"}};
    qcs::readStringMembers(object, "a", into);
    qcs::readStringMembers(object, "b", into);
    qcs::readStringMembers(object, "missing", into);
    EXPECT_EQ(into, (Map{{"x", "1"}, {"y", "true"}, {"z", "kept"}}));
}

}  // namespace
