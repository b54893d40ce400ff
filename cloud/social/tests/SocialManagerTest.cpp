/*
 * Drives the facade from the top and looks at what reaches scripted services at the bottom, then
 * at the plain records that come back. A call passes from the facade through the bridge to the
 * service manager, which finds the service registered by configure; without that step the call is
 * answered with a failure. Results in the records are numbers: 1 for success, 2 for failure and 0
 * for no outcome.
 */
#include <gtest/gtest.h>

#include "cloud/core/CloudEvents.h"
#include "cloud/social/HalvernSocialManager.h"
#include "cloud/social/SocialGetFriendsRequest.h"
#include "cloud/social/SocialManager.h"
#include "cloud/social/SocialServiceManager.h"
#include "cloud/social/SocialSharingRequest.h"
#include "cloud/social/tests/ScriptedSocialService.h"
#include "engine/lang/event/Events.h"
#include "testing/LogCapture.h"

namespace {

using namespace social;
using social_test::ScriptedSocialService;

// The facade over a bridge over a service manager whose Facebook and Game
// Center are scripted.
class SocialManagerTest : public ::testing::Test {
protected:
    // Runs after the members below are initialised, so both scripted services exist here. Weibo,
    // Twitter and KakaoTalk get empty class lists, which leaves configure nothing to create for
    // them. The classes have to be in place before a test calls configure.
    SocialManagerTest() {
        for (SocialService value : {WEIBO, TWITTER, KAKAOTALK}) services.setServiceClasses(value, {});
        services.setServiceClasses(FACEBOOK, {ScriptedSocialService::classOf(facebook)});
        services.setServiceClasses(PLATFORM, {ScriptedSocialService::classOf(platform)});
    }

    std::shared_ptr<ScriptedSocialService> facebook = std::make_shared<ScriptedSocialService>("Facebook");
    std::shared_ptr<ScriptedSocialService> platform = std::make_shared<ScriptedSocialService>("Platform");
    // The order of these three matters: each takes the address of the one before it, and
    // destruction in reverse order keeps those pointers valid to the end.
    SocialServiceManager services;
    SocialManager manager{&services};
    HalvernSocialManager facade{&manager};
};

TEST_F(SocialManagerTest, NothingBeforeConfigure) {
    EXPECT_EQ(facade.count(), 0u);
    EXPECT_TRUE(facade.services().empty());
    facade.configure({PLATFORM, FACEBOOK, OTHERS});
    EXPECT_EQ(facade.count(), 2u);
    // The services come back in ascending value, 1 then 5, not in the order given to configure.
    // OTHERS sets a flag and isn't counted as a service.
    EXPECT_EQ(facade.services(), (std::vector<SocialService>{FACEBOOK, PLATFORM}));
    EXPECT_TRUE(services.isOtherEnabled());
}

TEST_F(SocialManagerTest, AServiceThatIsNotRegisteredAnswersAtOnce) {
    testing_support::LogCapture log;
    std::vector<std::pair<bool, std::string>> logins;
    facade.login(FACEBOOK, [&](bool success, const std::string& account) { logins.emplace_back(success, account); });
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0], std::make_pair(false, std::string()));
    EXPECT_TRUE(log.contains("Service: 'Facebook' appears to be invalid. Has HalvernSocialManager::configure been invoked?"));

    // The service of the record: the value asked for when it has a name, else 0.
    const struct {
        int value;
        int service;
    } cases[] = {{FACEBOOK, FACEBOOK}, {OTHERS, OTHERS}, {0, 0}, {7, 0}, {-1, 0}};
    // Nothing has been configured, so each request must fail with result 2 before the call
    // returns. The values 7 and -1 have no enumerator and come back as service 0, whereas OTHERS
    // keeps its own value although no service stands behind it.
    for (const auto& c : cases) {
        const auto value = static_cast<SocialService>(c.value);
        std::vector<int> results;
        facade.share(SharingRequest(), value, [&](const SharingResponse& r) {
            results.push_back(r.result);
            EXPECT_EQ(r.service, c.service);
        });
        facade.getUserProfile(value, [&](const GetUserProfileResponse& r) {
            results.push_back(r.result);
            EXPECT_EQ(r.service, c.service);
        });
        facade.getFriends(GetFriendsRequest(), value, [&](const GetFriendsResponse& r) {
            results.push_back(r.result);
            EXPECT_EQ(r.service, c.service);
            EXPECT_EQ(r.socialNetworkReturnCode, -32767);
        });
        facade.sendAppRequest(AppRequest(), value, [&](const Response& r) {
            results.push_back(r.result);
            EXPECT_EQ(r.service, c.service);
        });
        EXPECT_EQ(results, (std::vector<int>{2, 2, 2, 2})) << c.value;
        EXPECT_FALSE(facade.isLoggedIn(value));
        // Without a registered service these two have nothing to act on; the check is that they
        // return normally.
        facade.logout(value);
        facade.unregister(value);
    }
}

TEST_F(SocialManagerTest, RequestsGoStraightToTheServiceAndBackAsRecords) {
    facade.configure({FACEBOOK, PLATFORM});
    SocialSharingResult posted;
    posted.sharedPostId = "1_2";
    facebook->result = posted;
    SharingRequest sharing;
    sharing.text = "hi";
    sharing.twitterMention = "@x";
    std::vector<SharingResponse> shared;
    facade.share(sharing, FACEBOOK, [&](const SharingResponse& r) { shared.push_back(r); });
    ASSERT_EQ(shared.size(), 1u);  // answered inside the service's completion
    EXPECT_EQ(shared[0].result, 1);
    EXPECT_EQ(shared[0].service, FACEBOOK);
    EXPECT_EQ(shared[0].sharedPostId, "1_2");
    // A success sets the code to 0, replacing the -32767 that a fresh record carries.
    EXPECT_EQ(shared[0].socialNetworkReturnCode, 0);
    // The scripted service keeps the request object it was given, so the cast shows both the type
    // the record was turned into and its fields. The single Twitter mention has become an entry in
    // a map keyed by service name.
    auto sent = std::dynamic_pointer_cast<const SocialSharingRequest>(facebook->requests.at(0));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->text, "hi");
    EXPECT_EQ(sent->serviceMentions.at("Twitter"), "@x");
    EXPECT_TRUE(services.pendingRequests().empty());  // not through the queue

    SocialGetFriendsResult friends;
    friends.nextPage = "p2";
    friends.friends.resize(2);
    friends.friends[1].name = "Bo";
    platform->result = friends;
    GetFriendsRequest page;
    page.getFriendsType = 1;
    page.pagination = "p1";
    std::vector<GetFriendsResponse> pages;
    facade.getFriends(page, PLATFORM, [&](const GetFriendsResponse& r) { pages.push_back(r); });
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].service, PLATFORM);
    ASSERT_EQ(pages[0].friends.size(), 2u);
    EXPECT_EQ(pages[0].friends[1].name, "Bo");
    EXPECT_EQ(pages[0].nextPage, "p2");
    auto asked = std::dynamic_pointer_cast<const SocialGetFriendsRequest>(platform->requests.at(0));
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->pagination, "p1");

    // The result set earlier is still in place, so this response holds both friends and an error.
    // The error decides, and the record says 2.
    platform->error = SocialError("Platform", ERROR_GET_FRIENDS_FAILED);
    facade.getFriends(page, PLATFORM, [&](const GetFriendsResponse& r) { pages.push_back(r); });
    EXPECT_EQ(pages.back().result, 2);
    EXPECT_EQ(pages.back().service, PLATFORM);
}

TEST_F(SocialManagerTest, ACancelledAppRequestHasNoOutcome) {
    facade.configure({FACEBOOK});
    // An error gives 2. Without one, only canceled == true gives 0; a false or absent flag counts
    // as success, 1.
    const struct {
        std::optional<bool> canceled;
        bool failed;
        int result;
    } cases[] = {{true, false, 0}, {false, false, 1}, {std::nullopt, false, 1}, {std::nullopt, true, 2}};
    for (const auto& c : cases) {
        SocialAppRequestResult result;
        result.canceled = c.canceled;
        facebook->result = result;
        facebook->error = c.failed ? std::optional<SocialError>(SocialError("Facebook", ERROR_SHARING_FAILED))
                                   : std::nullopt;
        int got = -1;
        facade.sendAppRequest(AppRequest(), FACEBOOK, [&](const Response& r) { got = r.result; });
        EXPECT_EQ(got, c.result);
    }
}

TEST_F(SocialManagerTest, LoginCarriesTheParametersOfItsTime) {
    facade.configure({FACEBOOK});
    facebook->deferredLogin = true;
    facade.setParameters({{"permission_request_birthday", "false"}});
    EXPECT_EQ(facade.getParameters(), (std::map<std::string, std::string>{{"permission_request_birthday", "false"}}));
    std::vector<std::pair<bool, std::string>> logins;
    facade.login(FACEBOOK, [&](bool ok, const std::string& account) { logins.emplace_back(ok, account); });
    // Cleared while the login is still pending. The service must have received the parameters as
    // they were when login was called, so the entry is still found below.
    facade.setParameters({});
    ASSERT_EQ(facebook->loginParameters.size(), 1u);
    EXPECT_EQ(facebook->loginParameters[0].at("permission_request_birthday"), "false");

    // The one kept completion is called three times to try three outcomes. Success depends on the
    // error alone: no account and no error is a success with an empty name, while an account with
    // an error is a failure that still passes the name on.
    facebook->pendingLogins.at(0)(std::string("tess"), std::nullopt);
    facebook->pendingLogins.at(0)(std::nullopt, std::nullopt);  // success without an account: ""
    facebook->pendingLogins.at(0)(std::string("tess"), SocialError("Facebook", ERROR_NOT_LOGGED_IN));
    EXPECT_EQ(logins, (std::vector<std::pair<bool, std::string>>{{true, "tess"}, {true, ""}, {false, "tess"}}));

    // Without a callback the player is still logged in.
    facebook->deferredLogin = false;
    // The scripted service sets its logged-in flag before it looks at the completion, so the flag
    // shows that the login was forwarded despite the null callback.
    facade.login(FACEBOOK, nullptr);
    EXPECT_TRUE(facade.isLoggedIn(FACEBOOK));
    facade.logout(FACEBOOK);
    EXPECT_FALSE(facade.isLoggedIn(FACEBOOK));
    EXPECT_EQ(facebook->logouts, 1);
}

TEST_F(SocialManagerTest, OpenedTextsAndActivationReachTheServices) {
    facade.configure({FACEBOOK});
    facebook->handlesUrls = true;
    AppLinkData link;
    // Text that can't be parsed isn't dropped: the service is asked with an empty optional, which
    // it records as "(none)".
    EXPECT_TRUE(facade.onOpenUrl("not a url", &link));  // asked with no URL
    EXPECT_TRUE(facade.onOpenUrl("fb1://x#y", nullptr));
    EXPECT_EQ(facebook->openedUrls, (std::vector<std::string>{"(none)", "fb1://x#y"}));

    // Activation arrives by two routes, a direct call and the application events. The exact list
    // also shows that each event is delivered once; a doubled subscription would add entries.
    facade.onActivate(false);
    lang::event::call(qcs::APPLICATION_ACTIVATED);
    lang::event::call(qcs::APPLICATION_DEACTIVATED);
    EXPECT_EQ(facebook->activations, (std::vector<bool>{false, true, false}));
}

// Compares pointers only: repeated calls must give the same instance.
TEST(SocialManagerInstances, OneOfEach) {
    EXPECT_EQ(HalvernSocialManager::getInstance(), HalvernSocialManager::getInstance());
    EXPECT_EQ(SocialManager::getInstance(), SocialManager::getInstance());
}

}  // namespace
