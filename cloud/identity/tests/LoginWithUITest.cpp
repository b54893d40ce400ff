#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "cloud/identity/AccountUUID.h"
#include "cloud/identity/HalvernIdentityImpl.h"
#include "cloud/identity/HalvernIdentity.h"
#include "cloud/identity/LoginInterface.h"
#include "cloud/identity/tests/AccountTestSupport.h"
#include "engine/lang/WeakPtr.h"
#include "engine/lang/event/Events.h"
#include "testing/cloud/TokenStore.h"

namespace {

using namespace std::chrono_literals;
using account_test::Outcome;
using nlohmann::json;

// A login interface whose player the test plays: it records the views it
// was shown and, when told, posts its success or cancel to the main thread
// as the real one does.
class ScriptedLoginInterface : public qcs::LoginInterface {
public:
    struct Record {
        std::vector<int> views;
        int made = 0;
        int destroyed = 0;
        ScriptedLoginInterface* open = nullptr;
        std::thread::id destroyedOn;
        // Set: each interface holds a count of the identity, as the real
        // one did before it held only the identity's link.
        bool holdsIdentity = false;
    };

    ScriptedLoginInterface(std::shared_ptr<Record> record, SuccessCallback onSuccess, CancelCallback onCancel)
        : m_record(std::move(record)), m_onSuccess(std::move(onSuccess)), m_onCancel(std::move(onCancel)) {
        ++m_record->made;
        m_record->open = this;
    }
    ~ScriptedLoginInterface() override {
        m_record->destroyedOn = std::this_thread::get_id();
        ++m_record->destroyed;
        if (m_record->open == this) m_record->open = nullptr;
    }

    void showView(int view) override { m_record->views.push_back(view); }

    void signIn(const qcs::Tokens& tokens) {
        SuccessCallback call = m_onSuccess;
        lang::event::post(lang::event::CALL_FUNCTION, [call, tokens] { call(tokens); });
    }
    void cancel() {
        CancelCallback call = m_onCancel;
        lang::event::post(lang::event::CALL_FUNCTION, [call] { call(); });
    }

    lang::Ptr<qcs::IdentityLevel2> account;

private:
    std::shared_ptr<Record> m_record;
    SuccessCallback m_onSuccess;
    CancelCallback m_onCancel;
};

class LoginWithUITest : public account_test::AccountTest {
protected:
    LoginWithUITest() {
        qcs::LoginInterface::setFactory(
            [record = record](qcs::HalvernIdentity::Impl& identity,
                              const qcs::LoginInterface::SuccessCallback& onSuccess,
                              const qcs::LoginInterface::CancelCallback& onCancel) {
                auto made = std::make_unique<ScriptedLoginInterface>(record, onSuccess, onCancel);
                if (record->holdsIdentity) made->account = lang::Ptr<qcs::IdentityLevel2>(&identity);
                return made;
            });
    }
    ~LoginWithUITest() override { qcs::LoginInterface::setFactory(nullptr); }

    // Opens the interface and returns the outcome the callbacks will fill.
    std::shared_ptr<Outcome> open(qcs::HalvernIdentity& id, int view = qcs::HalvernIdentity::SIGN_IN) {
        auto outcome = std::make_shared<Outcome>();
        id.loginWithUI(view, onSuccess(outcome), onFailure(outcome));
        return outcome;
    }

    // The tokens an e-mail sign-in of the account would bring.
    qcs::Tokens accountTokens(const std::string& accountId) {
        const auto access = cloud.tokens().issue("access", accountId, 2, 3600s);
        const auto refresh = cloud.tokens().issue("session-refresh", accountId, 2, 0s);
        return qcs::Tokens::withLifetime(access.value, refresh.value, 3600, "", qcs::Tokens::now());
    }

    static json emailProfile(const std::string& accountId, const std::string& publicId) {
        return {{"accountId", accountId},
                {"publicAccountId", publicId},
                {"personal", {{"nickName", "Mail " + accountId}, {"email", accountId + "@example.org"}}}};
    }

    std::shared_ptr<ScriptedLoginInterface::Record> record = std::make_shared<ScriptedLoginInterface::Record>();
};

TEST_F(LoginWithUITest, TheSignInViewIsAskedForByOneEveryOtherValueRegisters) {
    auto id = identity();
    const int views[] = {qcs::HalvernIdentity::SIGN_IN, qcs::HalvernIdentity::REGISTRATION, 2, -1};
    for (int view : views) open(*id, view);
    EXPECT_EQ(record->views, (std::vector<int>{0, 1, 1, 1}));
    // Each new one replaced the one before.
    EXPECT_EQ(record->made, 4);
    EXPECT_EQ(record->destroyed, 3);
}

TEST_F(LoginWithUITest, ASignInBringsTheAccountsProfileAndTokens) {
    identityService().putProfile("account-5", emailProfile("account-5", "player-5"));
    auto id = identity();
    auto outcome = open(*id);
    ASSERT_NE(record->open, nullptr);
    const qcs::Tokens tokens = accountTokens("account-5");
    record->open->signIn(tokens);
    const Outcome result = waitFor(outcome);
    EXPECT_EQ(result.successes, 1);
    EXPECT_EQ(result.failures, 0);
    EXPECT_EQ(loggedIn, 1);
    EXPECT_EQ(id->getAccountType(), 1);
    EXPECT_EQ(id->getNickName(), "Mail account-5");
    EXPECT_EQ(id->getIdentity()->getAccessToken(0), tokens.accessToken);
    EXPECT_EQ(storedRefreshToken(), tokens.refreshToken);
    // The profile was fetched with the interface's token; no session login.
    const auto fetches = cloud.journal("/identity/3.0/profile/own");
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches[0].header("X-Access-Token"), tokens.accessToken);
    EXPECT_TRUE(sessionRequests().empty());
    // The interface stays until the next one.
    EXPECT_EQ(record->destroyed, 0);
}

TEST_F(LoginWithUITest, AGuestThatBecomesAnEmailAccountRenewsItsGuestId) {
    auto id = identity();
    ASSERT_EQ(login(*id).successes, 1);
    ASSERT_EQ(id->getAccountType(), 0);
    const std::string publicId = id->getUserProfile().getPublicAccountId();
    const std::string guestId = qcs::getAccountUUID();
    identityService().putProfile("account-1", emailProfile("account-1", publicId));

    auto outcome = open(*id, qcs::HalvernIdentity::REGISTRATION);
    record->open->signIn(accountTokens("account-1"));
    EXPECT_EQ(waitFor(outcome).successes, 1);
    EXPECT_EQ(id->getAccountType(), 1);
    EXPECT_NE(qcs::getAccountUUID(), guestId);
}

TEST_F(LoginWithUITest, AProfileThatCannotBeFetchedFailsWithItsCode) {
    auto id = identity();
    auto outcome = open(*id);
    // No profile for the account: 404.
    record->open->signIn(accountTokens("account-6"));
    const Outcome result = waitFor(outcome);
    EXPECT_EQ(result.successes, 0);
    EXPECT_EQ(result.failures, 1);
    EXPECT_EQ(result.code, 404);
    EXPECT_EQ(result.message, "Unable to fetch user profile");
    EXPECT_EQ(failedCodes, std::vector<int>{404});
    EXPECT_EQ(loggedIn, 0);
    EXPECT_FALSE(id->getIdentityLevel2()->isLoggedIn());
}

TEST_F(LoginWithUITest, ClosingTheInterfaceCancelsOnceAndNothingAfterCounts) {
    identityService().putProfile("account-5", emailProfile("account-5", "player-5"));
    auto id = identity();
    auto outcome = open(*id);
    record->open->cancel();
    const Outcome result = waitFor(outcome);
    EXPECT_EQ(result.failures, 1);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.message, "User cancelled login");
    EXPECT_TRUE(failedCodes.empty());
    // A late report of the same interface reaches nobody.
    record->open->cancel();
    record->open->signIn(accountTokens("account-5"));
    settle();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return loggedIn == 1; }));
    settle();
    EXPECT_EQ(outcome->total(), 1);
}

TEST_F(LoginWithUITest, AFailureThenTheInterfacesCloseReportsTheCancelToo) {
    auto id = identity();
    auto outcome = open(*id);
    // No profile for the account: the sign-in fails, the interface stays.
    record->open->signIn(accountTokens("account-6"));
    const Outcome failed = waitFor(outcome);
    ASSERT_EQ(failed.failures, 1);
    EXPECT_EQ(failed.code, 404);
    record->open->cancel();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return outcome->total() == 2; }));
    EXPECT_EQ(outcome->code, 1);
    EXPECT_EQ(outcome->message, "User cancelled login");
    // A second close of the same interface is not told again.
    record->open->cancel();
    settle();
    EXPECT_EQ(outcome->total(), 2);
}

// The interface's tokens begin a login: a logout before its worker stored
// them (the worker waits here behind a renewal holding the lock) makes it
// report the logout; nothing is fetched, stored or announced. A sign-in
// after the logout logs in as before.
TEST_F(LoginWithUITest, ALogoutAfterTheInterfacesSignInWinsAndNothingIsStored) {
    identityService().putProfile("account-5", emailProfile("account-5", "player-5"));
    auto id = identity();
    auto outcome = open(*id);
    {
        qcs::TokenIdentity::RenewalLock renewal(*id->getImpl());
        record->open->signIn(accountTokens("account-5"));
        // The success reached the identity, whose worker waits for the lock.
        settle();
        id->logout();
    }
    const Outcome result = waitFor(outcome);
    EXPECT_EQ(result.successes, 0);
    EXPECT_EQ(result.failures, 1);
    EXPECT_EQ(result.code, -1);
    EXPECT_EQ(result.message, "Logged out during the login");
    EXPECT_EQ(loggedIn, 0);
    EXPECT_TRUE(failedCodes.empty());
    EXPECT_FALSE(id->getIdentityLevel2()->isLoggedIn());
    EXPECT_EQ(storedRefreshToken(), "");
    EXPECT_EQ(id->getAccountType(), 2);
    EXPECT_TRUE(cloud.journal("/identity/3.0/profile/own").empty());

    // The interface is still open: the player signs in again.
    const qcs::Tokens tokens = accountTokens("account-5");
    record->open->signIn(tokens);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return loggedIn == 1; }));
    EXPECT_EQ(id->getAccountType(), 1);
    EXPECT_EQ(storedRefreshToken(), tokens.refreshToken);
}

TEST_F(LoginWithUITest, WithoutAnInterfaceTheLoginFails) {
    qcs::LoginInterface::setFactory(nullptr);
    auto id = identity();
    const Outcome result = waitFor(open(*id));
    EXPECT_EQ(result.failures, 1);
    EXPECT_EQ(result.code, -1);
}

TEST_F(LoginWithUITest, AnInterfaceThatOutlivesItsIdentityReportsToNobody) {
    auto id = identity();
    auto outcome = open(*id);
    identityService().putProfile("account-5", emailProfile("account-5", "player-5"));
    // The identity goes, its interface with it, after the interface posted
    // its success.
    record->open->signIn(accountTokens("account-5"));
    id.reset();
    settle();
    EXPECT_EQ(record->destroyed, 1);
    EXPECT_EQ(outcome->total(), 0);
    EXPECT_EQ(loggedIn, 0);
    EXPECT_TRUE(cloud.journal("/identity/3.0/profile/own").empty());
}

TEST_F(LoginWithUITest, AnInterfaceHoldingItsIdentityLetsItGoWithTheGame) {
    record->holdsIdentity = true;
    auto id = identity();
    open(*id);
    lang::WeakPtr<qcs::HalvernIdentity::Impl> impl(id->getImpl());
    id.reset();
    settle();
    EXPECT_EQ(record->destroyed, 1);
    EXPECT_EQ(record->destroyedOn, std::this_thread::get_id());
    EXPECT_FALSE(impl.alive());
}

TEST_F(LoginWithUITest, AnIdentityLetGoDuringALoginEndsItsInterfaceOnTheMainThread) {
    cloud.script("POST", account_test::kSessions, {localcloud::ScriptedAnswer::slow(300ms)});
    auto id = identity();
    open(*id);
    lang::WeakPtr<qcs::HalvernIdentity::Impl> impl(id->getImpl());
    auto outcome = std::make_shared<Outcome>();
    id->login(qcs::HalvernIdentity::SESSION, onSuccess(outcome), onFailure(outcome));
    // The login's worker holds the identity while the game lets it go.
    id.reset();
    EXPECT_EQ(record->destroyed, 1);
    EXPECT_EQ(record->destroyedOn, std::this_thread::get_id());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !impl.alive(); }));
    EXPECT_EQ(record->destroyed, 1);
    EXPECT_EQ(record->destroyedOn, std::this_thread::get_id());
}

}  // namespace
