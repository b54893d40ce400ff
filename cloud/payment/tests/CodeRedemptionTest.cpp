/*
 * Checks the redemption of a code, from the form request that goes out to the status and voucher
 * id that come back. Tests call the fixture's redeem(), which returns the finished result without
 * pumping, and compare it with what the codes service has stored or with a scripted answer. The
 * service keeps its codes, redemptions and vouchers for the length of a test, so earlier
 * redemptions decide how later ones end. The last test calls the two parsers directly, without a
 * cloud.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cloud/payment/CodeRedemption.h"
#include "cloud/payment/tests/PaymentTestSupport.h"
#include "testing/cloud/CodesService.h"

namespace {

using namespace payment_test;
using localcloud::CodesService;
using localcloud::ScriptedAnswer;
using qcs::payment::CodeRedemption;
using qcs::payment::Payment;

const char* const ROUTE = "/codes/1.0/redeem";

// Holds one cloud with the codes service and one account that is logged in through it.
class CodeRedemptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloud.addService(std::make_unique<CodesService>());
        cloud.start();
        account = lang::Ptr<AccountIdentity>(new AccountIdentity(cloud, "account1"));
    }
    CodesService& codes() { return cloud.service<CodesService>(); }
    // Redeems for account1 unless another identity is given, which the test of the account maximum
    // needs.
    CodeRedemption::Result redeem(const std::string& code, qcs::Identity* who = nullptr) {
        return CodeRedemption::redeem(who ? who : account.get(), code);
    }

    cloud_test::AppDataFolder appData;
    localcloud::LocalCloud cloud;
    lang::Ptr<AccountIdentity> account;
};

TEST_F(CodeRedemptionTest, ARedeemedCodeIsAVoucherOfTheAccount) {
    CodeRedemption::Result result = redeem("WELCOME");
    EXPECT_EQ(result.status, Payment::SUCCESS);
    ASSERT_EQ(codes().vouchers().size(), 1u);
    EXPECT_EQ(result.voucherId, codes().vouchers()[0].id);
    // The voucher belongs to the account of the identity, although the form body carries nothing
    // but the code.
    EXPECT_EQ(codes().vouchers()[0].subject, "account1");

    auto sent = cloud.journal(ROUTE);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].header("Content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(sent[0].body, "code=WELCOME");
    // The account is known to the server through this token, so it has to be there.
    EXPECT_FALSE(sent[0].header("X-Access-Token").empty());
}

// Without escaping, "&" and "=" would split the code into several form fields. A space becomes %20
// rather than a plus sign, and "é" becomes its two UTF-8 bytes, %C3%A9.
TEST_F(CodeRedemptionTest, TheCodeIsSentAsTyped) {
    redeem("a b&c=d/é");
    auto sent = cloud.journal(ROUTE);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, "code=a%20b%26c%3Dd%2F%C3%A9");
    // Decoding the body gives back exactly what was typed.
    EXPECT_EQ(sent[0].formParam("code"), "a b&c=d/é");
}

TEST_F(CodeRedemptionTest, TheServersRefusals) {
    // Validity is set relative to the cloud's clock, the one the service can be expected to judge
    // by.
    const int64_t now = cloud.now();
    CodesService::Code later;
    later.productId = "coins100";
    // One hour ahead in milliseconds, far enough that the code cannot become valid while the test
    // runs.
    later.validFromMs = now + 3'600'000;
    CodesService::Code gone;
    gone.productId = "coins100";
    // One millisecond in the past is enough to have expired.
    gone.expiresAtMs = now - 1;
    CodesService::Code nothing;  // names no product
    CodesService::Code onlyOne;
    onlyOne.productId = "noads";
    onlyOne.maxAccounts = 1;
    codes().setCode("LATER", later);
    codes().setCode("GONE", gone);
    codes().setCode("NOTHING", nothing);
    codes().setCode("ONLYONE", onlyOne);
    // A second account uses up the single place of ONLYONE, so account1 is then refused for the
    // number of accounts and not for its own redemptions.
    lang::Ptr<AccountIdentity> other(new AccountIdentity(cloud, "account2"));
    // WELCOME must succeed once here, because its row below expects the second attempt of the same
    // account to be refused.
    ASSERT_EQ(redeem("WELCOME").status, Payment::SUCCESS);
    ASSERT_EQ(redeem("ONLYONE", other.get()).status, Payment::SUCCESS);

    struct Case {
        const char* code;
        Payment::ErrorStatus status;
    } cases[] = {
        {"NOSUCHCODE", Payment::REDEEM_CODE_NOT_FOUND},
        {"welcome", Payment::REDEEM_CODE_NOT_FOUND},  // exact, case included
        {"LATER", Payment::REDEEM_CODE_NOT_YET_VALID},
        {"GONE", Payment::REDEEM_CODE_EXPIRED},
        {"NOTHING", Payment::REDEEM_PRODUCT_NOT_FOUND},
        {"WELCOME", Payment::REDEEM_MAX_REDEEMS_EXCEEDED},
        {"ONLYONE", Payment::REDEEM_MAX_ACCOUNTS_EXCEEDED},
    };
    for (const auto& c : cases) {
        CodeRedemption::Result result = redeem(c.code);
        EXPECT_EQ(result.status, c.status) << c.code;
        // A refusal leaves the voucher id empty.
        EXPECT_EQ(result.voucherId, "") << c.code;
    }
    // The two vouchers come from the successful redemptions before the loop, so the refusals
    // granted nothing.
    EXPECT_EQ(codes().vouchers().size(), 2u);
}

TEST_F(CodeRedemptionTest, GuessingCodesMeetsTheRateLimit) {
    // Uses up the allowed number of attempts with codes that do not exist, so failed guesses count
    // towards the limit.
    for (int i = 0; i < CodesService::RATE_LIMIT; ++i)
        ASSERT_EQ(redeem("GUESS" + std::to_string(i)).status, Payment::REDEEM_CODE_NOT_FOUND);
    // Even a good code is refused now, and with the rate limit as the reason, so the answer does
    // not tell a guesser whether the code exists.
    EXPECT_EQ(redeem("WELCOME").status, Payment::REDEEM_RATE_LIMIT_EXCEEDED);
    EXPECT_TRUE(codes().vouchers().empty());
}

// Needs an HTTP 200 with the exact text "OK" for success: "ok", the number 1 and a 500 whose body
// says OK all give REDEEM_ERROR. A voucher id is passed on with a success and ignored with a
// refusal.
TEST_F(CodeRedemptionTest, AnswersAndFailures) {
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        Payment::ErrorStatus status;
        const char* voucherId;
    } cases[] = {
        {"OK without voucher", ScriptedAnswer::code(200, R"({"result":"OK"})"), Payment::SUCCESS, ""},
        {"OK with voucher", ScriptedAnswer::code(200, R"({"result":"OK","voucher":{"id":"v9","x":1}})"),
         Payment::SUCCESS, "v9"},
        // The code is spent on the server: an odd voucher id must not turn
        // that into a failure.
        {"voucher id a number", ScriptedAnswer::code(200, R"({"result":"OK","voucher":{"id":7}})"), Payment::SUCCESS,
         ""},
        {"voucher no object", ScriptedAnswer::code(200, R"({"result":"OK","voucher":"v1"})"), Payment::SUCCESS, ""},
        {"result in other letters", ScriptedAnswer::code(200, R"({"result":"ok"})"), Payment::REDEEM_ERROR, ""},
        {"unknown result", ScriptedAnswer::code(200, R"({"result":"LATER"})"), Payment::REDEEM_ERROR, ""},
        {"result a number", ScriptedAnswer::code(200, R"({"result":1})"), Payment::REDEEM_ERROR, ""},
        {"no result", ScriptedAnswer::code(200, R"({"voucher":{"id":"v1"}})"), Payment::REDEEM_ERROR, ""},
        {"refusal with voucher", ScriptedAnswer::code(200, R"({"result":"CODE_EXPIRED","voucher":{"id":"v1"}})"),
         Payment::REDEEM_CODE_EXPIRED, ""},
        {"answer is an array", ScriptedAnswer::code(200, R"(["OK"])"), Payment::REDEEM_ERROR, ""},
        {"no JSON", ScriptedAnswer::code(200, "<html>"), Payment::REDEEM_ERROR, ""},
        {"500", ScriptedAnswer::code(500, R"({"result":"OK"})"), Payment::REDEEM_ERROR, ""},
        {"503", ScriptedAnswer::code(503, ""), Payment::REDEEM_ERROR, ""},
        {"cut", ScriptedAnswer::cutConnection(), Payment::REDEEM_ERROR, ""},
    };
    for (const auto& c : cases) {
        // One answer is scripted per row. A request repeated after a 500, 503 or cut connection
        // would get past the script to the service, where WELCOME is a good code.
        cloud.script("POST", ROUTE, {c.answer});
        CodeRedemption::Result result = redeem("WELCOME");
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.voucherId, c.voucherId) << c.name;
    }
}

TEST_F(CodeRedemptionTest, TwoRefusedLoginsAndASlowAnswerFail) {
    // The first 401 leads to a new login and one repeat, and the second ends the attempt. A third
    // request would get past the two scripted answers.
    cloud.script("POST", ROUTE, {ScriptedAnswer::code(401, ""), ScriptedAnswer::code(401, "")});
    EXPECT_EQ(redeem("WELCOME").status, Payment::REDEEM_ERROR);
    EXPECT_EQ(cloud.journal(ROUTE).size(), 2u);  // one repeat after a new login

    // Has to be in place before the call. The answer then takes 3 seconds, longer than the
    // shortened timeout, and the caller gets an error instead of waiting for it.
    cloud_test::DefaultTimeout timeout(500);
    cloud.script("POST", ROUTE, {ScriptedAnswer::slow(std::chrono::seconds(3))});
    EXPECT_EQ(redeem("WELCOME").status, Payment::REDEEM_ERROR);
}

// The parsers throw on malformed JSON, while redeem() reports such a body as REDEEM_ERROR, as the
// "no JSON" row shows. Whoever calls a parser directly has to catch the exception.
TEST(CodeRedemptionParse, BodiesThatAreNoJSONThrow) {
    EXPECT_THROW(CodeRedemption::parseRedeemResult("{"), util::JSON::JSONException);
    EXPECT_THROW(CodeRedemption::parseRedeemVoucherId("nope"), util::JSON::JSONException);
    EXPECT_EQ(CodeRedemption::parseRedeemResult(R"({"result":"PRODUCT_NOT_FOUND"})"),
              Payment::REDEEM_PRODUCT_NOT_FOUND);
    EXPECT_EQ(CodeRedemption::parseRedeemVoucherId(R"({"voucher":{"id":"a"}})"), "a");
}

}  // namespace
