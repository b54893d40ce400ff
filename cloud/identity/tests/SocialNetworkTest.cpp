/*
 * Checks the fixed tables that tie social networks to their names, to the numbers of the social
 * services and to picture addresses. Each table is tried with values outside its range too, which
 * must give an empty string or network or service 0, not an error.
 */
#include <gtest/gtest.h>
#include <string>

#include "cloud/identity/SocialNetwork.h"
#include "engine/Settings.h"

namespace {

using qcs::SocialNetwork;

TEST(SocialNetworkTest, NamesBothWays) {
    struct Case {
        int32_t value;
        const char* name;
    } cases[] = {{0, ""}, {1, "facebook"}, {2, "sinaweibo"}, {3, "gamecenter"}, {4, "kakaotalk"}, {5, ""}, {-1, ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(qcs::socialNetworkName(static_cast<SocialNetwork>(c.value)), c.name) << c.value;
        // Several values share the empty name, so only real names can be turned back into their
        // number.
        if (*c.name) {
            EXPECT_EQ(qcs::socialNetworkFromName(c.name), c.value) << c.name;
        }
    }
    // Matching is exact: a different case or a stray space gives no network.
    for (const char* other : {"", "Facebook", "facebook ", " kakaotalk", "twitter", "FACEBOOK"})
        EXPECT_EQ(qcs::socialNetworkFromName(other), qcs::SOCIAL_NETWORK_NONE) << other;
}

// The two numberings agree up to 2 and then part: network 3 is service 5, and network 4 is service
// 6. A plain cast between them would be wrong.
TEST(SocialNetworkTest, SocialServiceTables) {
    // network -> service
    const int32_t to[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 5}, {4, 6}, {5, 0}, {-3, 0}};
    for (const auto& [network, service] : to)
        EXPECT_EQ(qcs::toSocialService(static_cast<SocialNetwork>(network)), service) << network;
    // service -> network: Twitter (3) and Others (4) have none.
    const int32_t from[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {4, 0}, {5, 3}, {6, 4}, {7, 0}, {-1, 0}};
    for (const auto& [service, network] : from) EXPECT_EQ(qcs::fromSocialService(service), network) << service;
}

TEST(SocialNetworkTest, PictureAddresses) {
    const std::string facebook = settings::kFacebookPictureRoot, weibo = settings::kWeiboPictureRoot;
    struct Case {
        SocialNetwork network;
        std::string uid, url;
    } cases[] = {
        {qcs::SOCIAL_NETWORK_FACEBOOK, "1234", facebook + "1234/picture?type=normal"},
        {qcs::SOCIAL_NETWORK_FACEBOOK, "", facebook + "/picture?type=normal"},
        {qcs::SOCIAL_NETWORK_SINAWEIBO, "987", weibo + "987/180/0/1"},
        // A uid cannot reach into the path or the query.
        {qcs::SOCIAL_NETWORK_FACEBOOK, "../x?y=1#z", facebook + "..%2Fx%3Fy%3D1%23z/picture?type=normal"},
        {qcs::SOCIAL_NETWORK_GAMECENTER, "G:1", ""},
        {qcs::SOCIAL_NETWORK_KAKAOTALK, "k", ""},
        {qcs::SOCIAL_NETWORK_NONE, "n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(qcs::socialNetworkAvatarUrl(c.network, c.uid), c.url) << c.uid;
    // rfind with start 0 can match only at the beginning, so this tests for a prefix.
    EXPECT_EQ(facebook.rfind("https://", 0), 0u);
    EXPECT_EQ(weibo.rfind("https://", 0), 0u);
}

}  // namespace
