#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "cloud/core/ClientSignature.h"
#include "cloud/core/CloudRegistry.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "cloud/identity/HalvernIdentity.h"
#include "engine/lang/event/Events.h"
#include "engine/pf/DevicePlatform.h"
#include "engine/pf/ScriptedDevicePlatform.h"
#include "testing/EventPump.h"
#include "testing/cloud/ContentService.h"
#include "testing/cloud/ExternalAuthService.h"
#include "testing/cloud/IdentityService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/SessionLoginService.h"

namespace account_test {

inline const char* const kSessions = "/session/1/apps/app1/sessions";

// What one asynchronous login delivered.
struct Outcome {
    int successes = 0;
    int failures = 0;
    int code = 0;
    std::string message;
    int total() const { return successes + failures; }
};

// The account's services of the local cloud (identity, session login, the
// social exchange, and content for pictures) on loopback, a scripted device platform, a private
// app-data folder, and the account events counted.
class AccountTest : public ::testing::Test {
protected:
    AccountTest() {
        pf::DevicePlatform::set(platform);
        cloud.addService(std::make_unique<localcloud::IdentityService>());
        cloud.addService(std::make_unique<localcloud::SessionLoginService>());
        cloud.addService(std::make_unique<localcloud::ExternalAuthService>());
        cloud.addService(std::make_unique<localcloud::ContentService>());
        cloud.start();
        // Nothing another test posted reaches this one's listeners.
        testing_support::pumpUntil([] { return true; });
        links.push_back(lang::event::listen(qcs::HalvernIdentity::LOGGED_IN, [this] { ++loggedIn; }));
        links.push_back(
            lang::event::listen(qcs::HalvernIdentity::LOGIN_FAILED, [this](int code) { failedCodes.push_back(code); }));
    }
    ~AccountTest() override {
        // Posted calls of this test run before its objects go.
        testing_support::pumpUntil([] { return true; });
        pf::DevicePlatform::set(nullptr);
    }

    localcloud::SessionLoginService& sessions() { return cloud.service<localcloud::SessionLoginService>(); }
    localcloud::IdentityService& identityService() { return cloud.service<localcloud::IdentityService>(); }
    localcloud::ExternalAuthService& externalAuth() { return cloud.service<localcloud::ExternalAuthService>(); }
    localcloud::ContentService& content() { return cloud.service<localcloud::ContentService>(); }
    std::vector<localcloud::CloudRecord> sessionRequests() { return cloud.journal(kSessions); }

    std::unique_ptr<qcs::HalvernIdentity> identity(social::HalvernSocialManager* socialManager = nullptr) {
        return identityAt(cloud.address(), socialManager);
    }
    std::unique_ptr<qcs::HalvernIdentity> identityAt(const std::string& serverUrl,
                                                     social::HalvernSocialManager* socialManager = nullptr) {
        qcs::HalvernIdentity::Parameters p;
        p.serverUrl = serverUrl;
        p.clientId = "app1";
        p.clientVersion = "2.5";
        p.clientSecret = qcs::getClientCredential();
        p.locale = "en_US";
        p.definition = "HD";
        p.buildId = "b7";
        return std::make_unique<qcs::HalvernIdentity>(p, socialManager);
    }

    // The two callbacks of a login, counting into outcome.
    static qcs::HalvernIdentity::SuccessCallback onSuccess(const std::shared_ptr<Outcome>& outcome) {
        return [outcome] { ++outcome->successes; };
    }
    static qcs::HalvernIdentity::FailureCallback onFailure(const std::shared_ptr<Outcome>& outcome) {
        return [outcome](int code, const std::string& message) {
            ++outcome->failures;
            outcome->code = code;
            outcome->message = message;
        };
    }

    // Pumps until outcome has a result, then a little more so that a
    // second callback would show.
    Outcome waitFor(const std::shared_ptr<Outcome>& outcome) {
        EXPECT_TRUE(testing_support::pumpUntil([&] { return outcome->total() > 0; }));
        settle();
        return *outcome;
    }

    // Starts a login and waits for its outcome.
    Outcome login(qcs::HalvernIdentity& id, int method = qcs::HalvernIdentity::SESSION) {
        auto outcome = std::make_shared<Outcome>();
        id.login(method, onSuccess(outcome), onFailure(outcome));
        return waitFor(outcome);
    }

    // A few frames for posted calls that might still come.
    void settle() {
        int frames = 0;
        testing_support::pumpUntil([&] { return ++frames > 10; });
    }

    std::string storedRefreshToken() { return qcs::CloudRegistry().read("QuilmIdentityRefreshToken"); }

    cloud_test::AppDataFolder appData;
    lang::Ptr<pf::ScriptedDevicePlatform> platform{new pf::ScriptedDevicePlatform()};
    localcloud::LocalCloud cloud;
    std::vector<lang::Ptr<lang::event::Link>> links;
    int loggedIn = 0;
    std::vector<int> failedCodes;
};

}  // namespace account_test
