/*
 * Runs the e-mail and guest logins against a local cloud and checks both ends: the form that was
 * sent, read from the cloud's journal, and the account the returned access token belongs to. Each
 * provider object is built from the player's fields and then given an Identity, whose token
 * authenticates the request. Failures come either from the cloud's own routes or from scripted
 * answers, and must leave as CloudServiceException. The login language is process-wide state, so
 * the fixture sets it before each test and removes it afterwards.
 */
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "cloud/identity/AccountUUID.h"
#include "cloud/identity/Email.h"
#include "cloud/identity/Guest.h"
#include "cloud/identity/LoginLanguage.h"
#include "cloud/identity/tests/AccountRoutesFixture.h"
#include "engine/pf/DevicePlatform.h"
#include "engine/pf/ScriptedDevicePlatform.h"
#include "engine/pf/ScriptedLocaleSource.h"
#include "testing/cloud/AccountsService.h"
#include "testing/cloud/IdentityService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/TestDeviceIdentity.h"
#include "testing/cloud/TestIdentity.h"

namespace {

using namespace std::chrono_literals;
using localcloud::AccountsService;
using localcloud::CloudRecord;
using localcloud::ScriptedAnswer;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The e-mail and guest providers against the local cloud's account routes,
// with the client's real device identity.
class LoginProvidersTest : public accounts_test::AccountRoutesFixture {
protected:
    // A fixed language makes the locale field predictable: the guest forms below expect exactly
    // pt_BR. Tests that need another language replace this source in their body.
    LoginProvidersTest() { qcs::setLoginLanguageSource([] { return std::string("pt_BR"); }); }
    // Done in the destructor so that the source is also removed when a failed ASSERT leaves the
    // test body early.
    ~LoginProvidersTest() override { qcs::setLoginLanguageSource(nullptr); }
    // The requests of one route, the device logins left out.
    std::vector<CloudRecord> requests(const std::string& path) { return cloud.journal(path); }

    // An identity that holds the access token of an account.
    std::unique_ptr<localcloud::TestIdentity> accountIdentity(const std::string& accountId) {
        // The lambda runs later, when the identity wants a token, so accountId is captured by
        // value. It also uses the fixture's cloud through this, so the identity must not outlive
        // the test.
        return std::make_unique<localcloud::TestIdentity>(cloud.address(), "app1", [this, accountId] {
            return cloud.tokens().issue("access", accountId, 2, 3600s).value;
        });
    }

    // The subject of an access token the cloud issued.
    std::string subjectOf(const qcs::Tokens& tokens) {
        // The check is for the access kind, so a token the cloud doesn't accept as one yields the
        // placeholder text, and the comparison in the test fails with a readable message instead
        // of a crash.
        auto token = cloud.tokens().check(tokens.accessToken, "access");
        return token ? token->subject : "(not an access token)";
    }
};

// The forms are compared as ordered pairs, so both order and presence count. The two-string
// constructor still sends birthday and locale as empty fields, while an empty gender is left out
// altogether; when present, gender comes last, after locale. The passwords with a space and with
// &, = and % check that form encoding survives the round trip.
TEST_F(LoginProvidersTest, EmailFormsCarryTheirFieldsInOrderWithEmptyOnesWhereTheyBelong) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<qcs::Tokens>(qcs::Identity*)> call;
        const char* path;
        Pairs form;
    };
    const std::vector<Case> cases = {
        {"two-string register", [](qcs::Identity* id) { return qcs::Email("a@b.cd", "secret12").registerAccount(id); },
         "/identity/2.0/plid/register",
         {{"email", "a@b.cd"}, {"password", "secret12"}, {"birthday", ""}, {"locale", ""}}},
        {"five-string register",
         [](qcs::Identity* id) {
             return qcs::Email("e@f.gh", "pass word", "1990-7-4", "female", "en").registerAccount(id);
         },
         "/identity/2.0/plid/register",
         {{"email", "e@f.gh"}, {"password", "pass word"}, {"birthday", "1990-7-4"}, {"locale", "en"},
          {"gender", "female"}}},
        {"empty gender", [](qcs::Identity* id) { return qcs::Email("i@j.kl", "p&=%+", "2001-1-1", "", "de").registerAccount(id); },
         "/identity/2.0/plid/register",
         {{"email", "i@j.kl"}, {"password", "p&=%+"}, {"birthday", "2001-1-1"}, {"locale", "de"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The journal is emptied on each turn, since the register cases share one path and the
        // test expects exactly one request per call.
        cloud.clearJournal();
        const std::unique_ptr<qcs::Tokens> tokens = c.call(device.get());
        ASSERT_TRUE(tokens);
        const auto sent = requests(c.path);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].header("Content-type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(sent[0].form, c.form);
        // The device's token authenticated it; the answer is the new account's.
        EXPECT_EQ(sent[0].header("X-Access-Token"), device->getCurrentAccessToken());
        // begin() is the new account only because it is the sole one stored; the reset at the end
        // of the turn keeps that true for the next case.
        EXPECT_EQ(subjectOf(*tokens), accounts().accounts().begin().key());
        EXPECT_FALSE(tokens->refreshToken.empty());
        EXPECT_GT(tokens->expiresAt, 0);
        accounts().reset();
    }
}

TEST_F(LoginProvidersTest, EmailLoginReachesTheAccountOnVersionThree) {
    // The address is stored with capitals and the login uses lower case, so the match must ignore
    // case. The form still carries the address as the player typed it.
    const std::string id = accounts().addAccount("Player@Example.org", "correct horse");
    // The request is authenticated by a token of another account, plid-previous, so the subject
    // checked below can only come from the login's answer and not from the caller's own token.
    auto identity = accountIdentity("plid-previous");
    const std::unique_ptr<qcs::Tokens> tokens = qcs::Email("player@example.org", "correct horse").login(identity.get());
    ASSERT_TRUE(tokens);
    EXPECT_EQ(subjectOf(*tokens), id);
    const auto sent = requests("/identity/3.0/plid/login");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].form, (Pairs{{"email", "player@example.org"}, {"password", "correct horse"}}));
    EXPECT_EQ(sent[0].header("X-Access-Token"), identity->getAccessToken(0));
    // Registration uses the 2.0 path, but login must use 3.0 alone, without trying the older one
    // first.
    EXPECT_TRUE(requests("/identity/2.0/plid/login").empty());
}

TEST_F(LoginProvidersTest, EmailLoginFailuresLeaveAsCloudExceptions) {
    // Every login below sends "wrong-password", so the two cases without a script get their 404
    // and 403 from the cloud's own account check. The others are decided by their scripted answer.
    // Code -1 marks a failure found by the client, such as an answer with status 200 but an
    // unusable body.
    accounts().addAccount("known@example.org", "right-password");
    struct Case {
        const char* name;
        std::vector<ScriptedAnswer> script;
        const char* email;
        int code;
        std::string message;  // "" when only the code is checked
    };
    std::vector<Case> cases = {
        {"unknown address", {}, "nobody@example.org", 404, R"({"error":"no account with this e-mail address"})"},
        {"wrong password", {}, "known@example.org", 403, R"({"error":"wrong password"})"},
        {"500", {ScriptedAnswer::code(500, "server broke")}, "known@example.org", 500, "server broke"},
        {"not JSON", {ScriptedAnswer::code(200, "<html>")}, "known@example.org", -1,
         "JSON parse error when parsing access response"},
        {"empty token",
         {ScriptedAnswer::code(200, R"({"accessToken":"","refreshToken":"r","expiresIn":10})")}, "known@example.org", -1,
         "Server responded with empty access token"},
    };
    // The shared transport failures are added with an empty message, so just their code is
    // compared.
    for (auto& f : cloud_test::scriptedFailures()) cases.push_back({f.name, f.answers, "known@example.org", f.code, ""});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Answers left over from the previous case would otherwise be served to this one.
        cloud.clearScripts();
        if (!c.script.empty()) cloud.script("POST", "/identity/3.0/plid/login", c.script);
        cloud_test::TimeoutFor timeout(c.script);
        auto identity = accountIdentity("plid-0");
        try {
            qcs::Email(c.email, "wrong-password").login(identity.get());
            ADD_FAILURE() << "no exception";
        } catch (const qcs::CloudServiceException& e) {
            EXPECT_EQ(e.getErrorCode(), c.code);
            if (!c.message.empty()) {
                EXPECT_EQ(std::string(e.what()), c.message);
            }
        }
    }
}

TEST_F(LoginProvidersTest, AnUnknownGuestIsRegisteredWithTheSamePersistentIdAndThenLogsInDirectly) {
    const std::string guid = qcs::getAccountUUID();
    const std::unique_ptr<qcs::Tokens> first = qcs::Guest("", "", "", "").login(device.get());
    ASSERT_TRUE(first);
    const auto logins = requests("/identity/2.0/guest/login");
    const auto registers = requests("/identity/2.0/guest/register");
    // The 401 is taken by the client for an expired token first: one
    // repeat after a new device login, then the registration.
    ASSERT_EQ(logins.size(), 2u);
    ASSERT_EQ(registers.size(), 1u);
    for (const auto& r : logins) EXPECT_EQ(r.form, (Pairs{{"persistentGuid", guid}}));
    // The locale goes with the registration only; the login form above carries the persistent id
    // alone.
    EXPECT_EQ(registers[0].form, (Pairs{{"persistentGuid", guid}, {"locale", "pt_BR"}}));
    const std::string guest = accounts().guests()[guid];
    EXPECT_EQ(subjectOf(*first), guest);

    // From here on the journal holds just the second login. The guest is known now, so one request
    // must do: no 401, no repeat and no registration.
    cloud.clearJournal();
    const std::unique_ptr<qcs::Tokens> again = qcs::Guest("", "", "", "").login(device.get());
    EXPECT_EQ(subjectOf(*again), guest);
    EXPECT_EQ(requests("/identity/2.0/guest/login").size(), 1u);
    EXPECT_TRUE(requests("/identity/2.0/guest/register").empty());
}

TEST_F(LoginProvidersTest, GuestLoginFailuresOtherThan401DoNotRegister) {
    struct Case {
        const char* name;
        std::vector<ScriptedAnswer> loginScript;
        std::vector<ScriptedAnswer> registerScript;
        int code;
        size_t registers;
    };
    // Registration is the reply to a 401 alone, so the first three cases expect none. The last
    // leaves the login unscripted: the cloud doesn't know the guest and answers 401 by itself, the
    // registration is tried once, and its 503 is the code that reaches the caller. No case
    // registers the guest, so it stays unknown throughout.
    const std::vector<Case> cases = {
        {"403", {ScriptedAnswer::code(403, "forbidden")}, {}, 403, 0},
        {"cut", {ScriptedAnswer::cutConnection()}, {}, -1, 0},
        {"not JSON", {ScriptedAnswer::code(200, "[]")}, {}, -1, 0},
        {"register fails", {}, {ScriptedAnswer::code(503, "busy")}, 503, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cloud.clearScripts();
        cloud.clearJournal();
        if (!c.loginScript.empty()) cloud.script("POST", "/identity/2.0/guest/login", c.loginScript);
        if (!c.registerScript.empty()) cloud.script("POST", "/identity/2.0/guest/register", c.registerScript);
        // The code is checked in the handler instead of with EXPECT_THROW, which would tell only
        // the exception's type.
        try {
            qcs::Guest("", "", "", "").login(device.get());
            ADD_FAILURE() << "no exception";
        } catch (const qcs::CloudServiceException& e) {
            EXPECT_EQ(e.getErrorCode(), c.code);
        }
        EXPECT_EQ(requests("/identity/2.0/guest/register").size(), c.registers);
    }
}

TEST_F(LoginProvidersTest, UpgradeTurnsTheGuestIntoAnEmailAccountKeepingItsId) {
    const std::string guid = qcs::getAccountUUID();
    const std::unique_ptr<qcs::Tokens> guestTokens = qcs::Guest("", "", "", "").login(device.get());
    const std::string guest = subjectOf(*guestTokens);
    // The lambda holds guestTokens by reference, so guestTokens must outlive account; being
    // declared first, it is destroyed after it.
    localcloud::TestIdentity account(cloud.address(), "app1", [&] { return guestTokens->accessToken; });

    const std::unique_ptr<qcs::Tokens> upgraded =
        qcs::Guest("new@example.org", "longpassword", "1999-12-31", "male").upgrade(&account);
    ASSERT_TRUE(upgraded);
    // The same subject before and after means the upgrade converted the guest's account in place
    // and didn't create a second one.
    EXPECT_EQ(subjectOf(*upgraded), guest);
    const auto sent = requests("/identity/3.0/guest/upgrade");
    ASSERT_EQ(sent.size(), 1u);
    // The persistent id tells which guest is upgraded. Gender stands before locale here, the
    // reverse of the e-mail registration form.
    EXPECT_EQ(sent[0].form, (Pairs{{"persistentGuid", guid},
                                   {"email", "new@example.org"},
                                   {"password", "longpassword"},
                                   {"birthday", "1999-12-31"},
                                   {"gender", "male"},
                                   {"locale", "pt_BR"}}));
    EXPECT_EQ(sent[0].header("X-Access-Token"), guestTokens->accessToken);
    const auto stored = accounts().accounts()[guest];
    EXPECT_EQ(stored["email"], "new@example.org");
    EXPECT_EQ(stored["guest"], false);
    // Only the digest is kept, and it checks: the e-mail login reaches the account.
    EXPECT_EQ(accounts().accounts().dump().find("longpassword"), std::string::npos);
    EXPECT_EQ(subjectOf(*qcs::Email("new@example.org", "longpassword").login(&account)), guest);
}

TEST_F(LoginProvidersTest, WithoutALanguageNoLocaleIsSentAndEmptyFieldsStillAre) {
    // Replaces the fixture's pt_BR. An empty language drops the locale field from the guest forms,
    // whereas the two-string e-mail registration sends it empty.
    qcs::setLoginLanguageSource([] { return std::string(); });
    const std::string guid = qcs::getAccountUUID();
    const std::unique_ptr<qcs::Tokens> guestTokens = qcs::Guest("", "", "", "").login(device.get());
    EXPECT_EQ(requests("/identity/2.0/guest/register").at(0).form, (Pairs{{"persistentGuid", guid}}));
    localcloud::TestIdentity account(cloud.address(), "app1", [&] { return guestTokens->accessToken; });
    // The server refuses the empty password; the form is what counts here.
    EXPECT_THROW(qcs::Guest("x@y.zz", "", "", "").upgrade(&account), qcs::CloudServiceException);
    // The journal has the request although the call threw. Password and birthday are sent even
    // when empty; gender and locale are left out.
    EXPECT_EQ(requests("/identity/3.0/guest/upgrade").at(0).form,
              (Pairs{{"persistentGuid", guid}, {"email", "x@y.zz"}, {"password", ""}, {"birthday", ""}}));
}

TEST_F(LoginProvidersTest, TheDeviceLanguageIsTheDefault) {
    // Removing the fixture's source makes loginLanguage() fall back on the device's locale source.
    // The first listed language decides, and pt becomes pt_BR; an empty list gives an empty
    // string.
    qcs::setLoginLanguageSource(nullptr);
    pf::LocaleSource::set(lang::Ptr<pf::LocaleSource>(new pf::ScriptedLocaleSource({"pt", "en"})));
    EXPECT_EQ(qcs::loginLanguage(), "pt_BR");
    pf::LocaleSource::set(lang::Ptr<pf::LocaleSource>(new pf::ScriptedLocaleSource({})));
    EXPECT_EQ(qcs::loginLanguage(), "");
    // The locale source is global too, so the scripted one must not stay behind for later tests.
    pf::LocaleSource::set(nullptr);
}

}  // namespace
