/*
 * Checks that the placeholder KakaoTalk service reports itself unavailable and answers with a "not
 * logged in" error, or declines, whatever it is asked. One instance is driven through URL opening,
 * login and requests, and the log is then searched for its warnings.
 */
#include <gtest/gtest.h>

#include "cloud/social/KakaoTalkService.h"
#include "cloud/social/SocialGetFriendsRequest.h"
#include "testing/LogCapture.h"

namespace {

using namespace social;

TEST(KakaoTalkService, NeverAvailableAndNeverASuccessWithoutAnAccount) {
    testing_support::LogCapture log;
    EXPECT_FALSE(KakaoTalkService::isAvailable());
    EXPECT_EQ(KakaoTalkService::serviceClassName(), "KakaoTalk");
    {
        // The inner block ends the service's life before the log is read, because the dealloc
        // warning is among those expected below.
        KakaoTalkService service;
        EXPECT_FALSE(service.isLoggedIn());
        EXPECT_FALSE(service.onOpenUrl(Url::parse("kakao://x"), nullptr));

        int logins = 0;
        service.loginWithParams({}, [&](const std::optional<std::string>& account,
                                        const std::optional<SocialError>& error) {
            ++logins;
            EXPECT_FALSE(account);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, ERROR_NOT_LOGGED_IN);
        });
        EXPECT_EQ(logins, 1);
        service.loginWithParams({}, nullptr);

        std::vector<SocialServiceResponse> answers;
        auto keep = [&](const SocialServiceResponse& r) { answers.push_back(r); };
        service.startRequest(std::make_shared<SocialGetFriendsRequest>(), keep);
        service.getUserProfile(nullptr, keep);
        service.getFriends(nullptr, keep);
        service.sendAppRequest(nullptr, keep);
        service.startRequest(nullptr, nullptr);
        // Four calls were given the handler and each answered before returning. The fifth has
        // neither request nor handler and must simply return.
        ASSERT_EQ(answers.size(), 4u);
        for (const SocialServiceResponse& r : answers) {
            // Name and domain are empty, so a caller can't tell from the response which service
            // refused.
            EXPECT_EQ(r.serviceName, "");
            ASSERT_TRUE(r.error);
            EXPECT_EQ(r.error->domain, "");
            EXPECT_EQ(r.error->code, ERROR_NOT_LOGGED_IN);
        }
    }
    for (const char* warning : {"Dummy Implementation for init", "Dummy Implementation for dealloc",
                                "Dummy Implementation for loginWithCompletionHandler",
                                "Dummy Implementation for startRequest", "Dummy Implementation for getFriends"})
        EXPECT_TRUE(log.contains("KakaoTalkService", lang::log::LEVEL_WARNING, warning)) << warning;
}

}  // namespace
