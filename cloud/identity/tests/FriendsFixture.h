/*
 * Puts a test into a known starting state: a local cloud is started, an identity logs in to it by
 * session, the account's profile gains a Facebook entry, and the social manager gets answers to
 * give. The constructor ends by clearing the journal, so what a test reads back through
 * requestLines is what it caused itself. Tests change the cloud's side through the service
 * accessors and the network's side through social. Answers from the cloud arrive while events are
 * pumped, so a test pumps for its own condition first and then calls settle.
 */
#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cloud/core/ClientSignature.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "cloud/identity/HalvernIdentity.h"
#include "cloud/identity/tests/ScriptedSocialManager.h"
#include "engine/pf/DevicePlatform.h"
#include "engine/pf/ScriptedDevicePlatform.h"
#include "testing/EventPump.h"
#include "testing/cloud/IdentityService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/SessionLoginService.h"
#include "testing/cloud/SocialLinksService.h"

namespace friends_test {

// A logged-in account ("account-1", public id "player-1") on a local cloud
// with the identity, session and social-link routes, and a scripted social
// manager whose Facebook user is "fb-me".
class FriendsFixture : public ::testing::Test {
protected:
    FriendsFixture() {
        // Comes first so that the cloud and the identity built below run with the scripted
        // platform.
        pf::DevicePlatform::set(platform);
        cloud.addService(std::make_unique<localcloud::IdentityService>());
        cloud.addService(std::make_unique<localcloud::SessionLoginService>());
        cloud.addService(std::make_unique<localcloud::SocialLinksService>());
        cloud.start();
        testing_support::pumpUntil([] { return true; });
        qcs::HalvernIdentity::Parameters p;
        p.serverUrl = cloud.address();
        p.clientId = "app1";
        p.clientVersion = "2.5";
        p.clientSecret = qcs::getClientCredential();
        p.locale = "en_US";
        identity = std::make_unique<qcs::HalvernIdentity>(p);
        setOwnProfile({{"provider", "facebook"}, {"id", "fb-me"}, {"socialAttributes", {{"name", "Me"}}}});
        // The failure callback sets done as well, so a refused login ends the wait with its code
        // reported.
        bool done = false;
        identity->login(
            qcs::HalvernIdentity::SESSION, [&] { done = true; },
            [&](int code, const std::string& message) { ADD_FAILURE() << code << " " << message; done = true; });
        EXPECT_TRUE(testing_support::pumpUntil([&] { return done; }));
        // The session's profile has no social networks: the identity
        // service's has them.
        identity->getIdentityLevel2()->refreshUserProfile();
        settle();
        // Drops the requests of the login and the refresh, so index 0 of a journal is the test's
        // own first request.
        cloud.clearJournal();

        auto& facebook = social.network(social::FACEBOOK);
        facebook.profile.result = 1;
        facebook.profile.user = ScriptedSocialManager::user("fb-me", "Me Myself", "https://pictures.example/me");
        facebook.profile.accessToken = "fb-token";
        facebook.friends.result = 1;
        facebook.friends.friends = {ScriptedSocialManager::user("fb-a"), ScriptedSocialManager::user("fb-b"),
                                    ScriptedSocialManager::user("fb-c")};
    }
    ~FriendsFixture() override {
        // This body runs before the members go, so the scripted platform is no longer installed
        // while social, identity and cloud are destroyed, in that order.
        testing_support::pumpUntil([] { return true; });
        pf::DevicePlatform::set(nullptr);
    }

    // The identity service's own profile of the account, with these social
    // network entries.
    void setOwnProfile(const nlohmann::json& socialNetworks) {
        // A single entry is wrapped into an array of one, and null ends as an empty array. Only
        // the cloud's copy changes; the client has the new entries after refreshUserProfile.
        nlohmann::json networks = socialNetworks.is_array() ? socialNetworks : nlohmann::json::array({socialNetworks});
        if (socialNetworks.is_null()) networks = nlohmann::json::array();
        identityService().putProfile("account-1", {{"accountId", "account-1"},
                                                   {"publicAccountId", "player-1"},
                                                   {"personal", {{"nickName", "Me"}}},
                                                   {"socialNetworks", networks}});
    }

    localcloud::IdentityService& identityService() { return cloud.service<localcloud::IdentityService>(); }
    localcloud::SocialLinksService& socialLinks() { return cloud.service<localcloud::SocialLinksService>(); }

    // The journal's requests as "METHOD path" lines, the device and session
    // logins left out.
    std::vector<std::string> requestLines() {
        std::vector<std::string> lines;
        for (const auto& r : cloud.journal("/identity/"))
            if (r.path != "/identity/2.0/access") lines.push_back(r.method + " " + r.path);
        return lines;
    }

    // A few frames for posted calls that might still come.
    static void settle() {
        // The wait ends at the eleventh check. It counts checks, not time, so it does not cover an
        // answer still on its way.
        int frames = 0;
        testing_support::pumpUntil([&] { return ++frames > 10; });
    }

    cloud_test::AppDataFolder appData;
    lang::Ptr<pf::ScriptedDevicePlatform> platform{new pf::ScriptedDevicePlatform()};
    localcloud::LocalCloud cloud;
    // Declared after cloud, so it is destroyed while the cloud still exists.
    std::unique_ptr<qcs::HalvernIdentity> identity;
    ScriptedSocialManager social;
};

}  // namespace friends_test
