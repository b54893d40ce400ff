/*
 * Checks the rules for a new account's email address and password, and the request for a password
 * reset. The syntax and password rules are static calls tried against tables, without a fixture.
 * The email check and the reset go through a local cloud that answers by itself or as scripted,
 * and whose journal shows what was sent. The syntax rule comes before the request, so
 * validateEmail() can return 1 with or without one. A failed exchange arrives as a
 * CloudServiceException, not as a result number.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "cloud/identity/PasswordReset.h"
#include "cloud/identity/RegistrationValidator.h"
#include "cloud/identity/tests/AccountRoutesFixture.h"
#include "engine/pf/DevicePlatform.h"
#include "engine/pf/ScriptedDevicePlatform.h"
#include "testing/cloud/AccountsService.h"
#include "testing/cloud/IdentityService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/TestDeviceIdentity.h"

namespace {

using localcloud::ScriptedAnswer;
using qcs::RegistrationValidator;

const char* const kValidate = "/identity/2.0/plid/validate/email";
const char* const kReset = "/identity/2.0/plid/reset/password";

TEST(EmailSyntaxTest, TheRuleAsTable) {
    struct Case {
        std::string email;
        bool valid;
    };
    // The explicit length 6 keeps the zero byte in the string, which a plain literal would drop.
    // The limit counts the whole address: 250 bytes of name and the 6 of "@b.com" make 256 and
    // pass, one more fails.
    const std::vector<Case> cases = {
        {"a@b.c", true},
        {"@b.c", false},          // the "@" first
        {"a@bc", false},          // no "."
        {"a.b@c", false},         // the last "." before the last "@"
        {"a@b@c.d", true},        // only the last "@" counts
        {"a@b.", true},           // "." may end it
        {"a@.b", true},           // "." right after "@"
        {"a.b@c.d", true},
        {"", false},
        {"a b@c.d", false},       // a space
        {"a@b.c\n", false},
        {std::string("a@b.c\0", 6), false},
        {"\xc3\xa9@b.c", false},  // every byte of a non-ASCII character
        {"!#$%&'*+-/=?^_`{|}~@x.y", true},
        {"a\"b@c.d", false},
        {"a(b)@c.d", false},
        {"a,b@c.d", false},
        {"a;b@c.d", false},
        {"a[b]@c.d", false},
        {"a\\b@c.d", false},
        {"a:b@c.d", false},
        {"a<b>@c.d", false},
        {std::string(250, 'x') + "@b.com", true},   // 256 bytes
        {std::string(251, 'x') + "@b.com", false},  // 257 bytes
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegistrationValidator::isEmailSyntaxValid(c.email), c.valid) << "'" << c.email << "'";
    // The set is exactly the 83 bytes.
    int allowed = 0;
    for (int b = 0; b < 256; ++b)
        if (RegistrationValidator::isEmailSyntaxValid(std::string(1, static_cast<char>(b)) + "@b.c")) ++allowed;
    // The 62 ASCII letters and digits, the 19 marks in the table's long valid row, "." and "@"
    // make 83. "@" is among them because "@@b.c" has its last "@" at index 1, so that one isn't
    // first.
    EXPECT_EQ(allowed, 83);
}

TEST(PasswordRuleTest, LengthInBytesOnly) {
    // The byte count alone decides: 2 for an empty password, 1 for 1 to 7 bytes, 0 from 8 bytes
    // up. Eight spaces pass, and 100000 bytes are not too many.
    EXPECT_EQ(RegistrationValidator::validatePassword(""), 2);
    EXPECT_EQ(RegistrationValidator::validatePassword("1234567"), 1);
    EXPECT_EQ(RegistrationValidator::validatePassword("12345678"), 0);
    EXPECT_EQ(RegistrationValidator::validatePassword("        "), 0);
    EXPECT_EQ(RegistrationValidator::validatePassword("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"), 0);  // 4 letters, 8 bytes
    EXPECT_EQ(RegistrationValidator::validatePassword(std::string(100000, 'p')), 0);
}

using RegistrationValidatorTest = accounts_test::AccountRoutesFixture;

TEST_F(RegistrationValidatorTest, AnAddressThatFailsTheSyntaxRuleMakesNoRequest) {
    RegistrationValidator validator(device.get());
    for (const std::string& email :
         std::vector<std::string>{"", "@b.c", "a@bc", "a.b@c", "a b@c.d", std::string(251, 'x') + "@b.com"})
        EXPECT_EQ(validator.validateEmail(email), 1) << email;
    // Result 1 can also follow a service answer, so the empty journal is what shows that
    // validateEmail() stopped before the request.
    EXPECT_TRUE(cloud.journal().empty());
    // 256 bytes reach the service.
    EXPECT_EQ(validator.validateEmail(std::string(250, 'x') + "@b.com"), 0);
    EXPECT_EQ(cloud.journal(kValidate).size(), 1u);
}

TEST_F(RegistrationValidatorTest, TheServiceVerdictIsMapped) {
    accounts().addAccount("taken@example.org", "whatever1");
    RegistrationValidator validator(device.get());
    EXPECT_EQ(validator.validateEmail("free@example.org"), 0);
    EXPECT_EQ(validator.validateEmail("TAKEN@example.org"), 2);
    const auto sent = cloud.journal(kValidate);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].form, (std::vector<std::pair<std::string, std::string>>{{"email", "free@example.org"}}));
    EXPECT_EQ(sent[0].header("X-Access-Token"), device->getCurrentAccessToken());

    struct Case {
        const char* body;
        int result;
    };
    // Codes 0, 3 and 4 pass through and 10 becomes 2. An unknown code, a code that is a string, a
    // missing code or a body that is no JSON object gives 1. A fraction is cut off first, so 10.9
    // counts as 10 and gives 2.
    const std::vector<Case> cases = {
        {R"({"code":0})", 0},  {R"({"code":3})", 3},   {R"({"code":4})", 4},       {R"({"code":10})", 2},
        {R"({"code":7})", 1},  {R"({"code":-1})", 1},  {R"({"code":"0"})", 1},     {R"({})", 1},
        {"not json", 1},       {R"([0])", 1},          {R"({"code":10.9})", 2},    {"", 1},
    };
    for (const Case& c : cases) {
        cloud.script("POST", kValidate, {ScriptedAnswer::code(200, c.body)});
        EXPECT_EQ(validator.validateEmail("x@example.org"), c.result) << c.body;
    }
}

TEST_F(RegistrationValidatorTest, AFailedCheckThrows) {
    RegistrationValidator validator(device.get());
    std::vector<cloud_test::ScriptedFailure> failures = cloud_test::scriptedFailures();
    failures.push_back({"500", {ScriptedAnswer::code(500, "down")}, 500});
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        // Answers left over from one failure must not be served to the next, so each round starts
        // with empty scripts.
        cloud.clearScripts();
        cloud.script("POST", kValidate, f.answers);
        cloud_test::TimeoutFor timeout(f.answers);
        try {
            validator.validateEmail("x@example.org");
            ADD_FAILURE() << "no exception";
        } catch (const qcs::CloudServiceException& e) {
            EXPECT_EQ(e.getErrorCode(), f.code);
        }
    }
}

TEST_F(RegistrationValidatorTest, PasswordResetIsTrueOnlyForAnUnknownAddress) {
    accounts().addAccount("known@example.org", "whatever1");
    qcs::PasswordReset reset(device.get());
    // False means that the service took the reset, true that it knows no such address. Only the
    // first request therefore shows up in resets().
    EXPECT_FALSE(reset.requestNewPassword("known@example.org", "fr_FR"));
    EXPECT_TRUE(reset.requestNewPassword("unknown@example.org", ""));
    EXPECT_EQ(accounts().resets(), nlohmann::json::parse(R"([{"email":"known@example.org","locale":"fr_FR"}])"));
    const auto sent = cloud.journal(kReset);
    ASSERT_EQ(sent.size(), 2u);
    // An empty locale is still sent.
    EXPECT_EQ(sent[1].form,
              (std::vector<std::pair<std::string, std::string>>{{"email", "unknown@example.org"}, {"locale", ""}}));

    cloud.script("POST", kReset, {ScriptedAnswer::code(500, "broken")});
    try {
        reset.requestNewPassword("known@example.org", "en");
        ADD_FAILURE() << "no exception";
    } catch (const qcs::CloudServiceException& e) {
        EXPECT_EQ(e.getErrorCode(), 500);
        EXPECT_EQ(std::string(e.what()), "broken");
    }
    // Any 2xx is accepted, its body unread.
    cloud.script("POST", kReset, {ScriptedAnswer::code(204, "")});
    EXPECT_FALSE(reset.requestNewPassword("known@example.org", "en"));
}

}  // namespace
