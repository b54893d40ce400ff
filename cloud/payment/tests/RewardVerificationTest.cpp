/*
 * Runs reward verification against a local cloud and checks how each answer becomes a status, a
 * reward id, a next time and a message. The first tests use the local reward service with its
 * clock moved forward by hand; the later ones script the answers for the route, including broken
 * ones. Requests are checked through the cloud's journal.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "cloud/payment/RewardVerification.h"
#include "cloud/payment/tests/PaymentTestSupport.h"
#include "testing/cloud/RewardService.h"

namespace {

using namespace payment_test;
using localcloud::RewardService;
using localcloud::ScriptedAnswer;
using qcs::payment::Payment;
using qcs::payment::RewardVerification;

const char* const ROUTE = "/reward/1.0/verify";
// The message for each refusal that was understood as an answer: limit exceeded, rule not found,
// or an unknown result word.
const char* const REFUSED = "Can't verify reward Id";

class RewardVerificationTest : public ::testing::Test {
protected:
    // The service is registered before the cloud starts, and the account is created last because
    // it is given the cloud.
    void SetUp() override {
        cloud.addService(std::make_unique<RewardService>());
        cloud.start();
        account = lang::Ptr<AccountIdentity>(new AccountIdentity(cloud, "account1"));
    }
    RewardVerification::Result verify(const std::string& rule) { return RewardVerification::verify(account.get(), rule); }

    // Members are destroyed in reverse order: the fixture lets go of the account first, then the
    // cloud goes, and the data folder goes last. Keep this order when adding members.
    cloud_test::AppDataFolder appData;
    localcloud::LocalCloud cloud;
    lang::Ptr<AccountIdentity> account;
};

TEST_F(RewardVerificationTest, ADailyRewardAndItsNextTime) {
    RewardVerification::Result first = verify("daily");
    EXPECT_EQ(first.status, Payment::SUCCESS);
    EXPECT_EQ(first.id, "coins100");
    // -1 means that no next time was given.
    EXPECT_EQ(first.nextAvailable, -1);

    auto sent = cloud.journal(ROUTE);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].query, "id=daily");
    EXPECT_FALSE(sent[0].header("X-Access-Token").empty());

    // Limited, with a time to come back: still a success, with that time.
    cloud.advanceClock(std::chrono::hours(1));
    RewardVerification::Result again = verify("daily");
    EXPECT_EQ(again.status, Payment::SUCCESS);
    EXPECT_EQ(again.id, "coins100");
    // One hour of the 24 has passed, so 23 hours, or 82800 seconds, remain.
    EXPECT_EQ(again.nextAvailable, 23 * 3600);

    // Brings the total to exactly 24 hours, at which point the reward can be claimed again.
    cloud.advanceClock(std::chrono::hours(23));
    EXPECT_EQ(verify("daily").nextAvailable, -1);
}

TEST_F(RewardVerificationTest, RefusedRules) {
    ASSERT_EQ(verify("once").status, Payment::SUCCESS);
    // A second claim under this rule is refused, unlike "daily", whose limit comes with a time to
    // return and so counts as a success.
    RewardVerification::Result spent = verify("once");
    EXPECT_EQ(spent.status, Payment::REWARD_RATE_LIMIT_EXCEEDED);
    EXPECT_EQ(spent.message, REFUSED);
    RewardVerification::Result unknown = verify("no such rule");
    EXPECT_EQ(unknown.status, Payment::REWARD_RULE_NOT_FOUND);
    EXPECT_EQ(unknown.message, REFUSED);
    // Spaces in the rule are sent as %20, not as a plus sign.
    EXPECT_EQ(cloud.journal(ROUTE).back().query, "id=no%20such%20rule");
}

// A reached limit counts as success if the next time is a number of 0 or more, and is refused
// otherwise. Fractions are cut off, so 12.9 gives 12, and 1e12 is held at INT_MAX. A string such
// as "60" is not read as a number and leaves -1.
TEST_F(RewardVerificationTest, AnswersAndFailures) {
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        Payment::ErrorStatus status;
        const char* id;
        int next;
        const char* message;  // nullptr: not checked
    } cases[] = {
        {"OK bare", ScriptedAnswer::code(200, R"({"result":"OK"})"), Payment::SUCCESS, "", -1, ""},
        {"OK with both", ScriptedAnswer::code(200, R"({"result":"OK","id":"p","nextAvailable":12.9})"),
         Payment::SUCCESS, "p", 12, ""},
        {"limit, next 0", ScriptedAnswer::code(200, R"({"result":"LIMIT_EXCEEDED","nextAvailable":0})"),
         Payment::SUCCESS, "", 0, ""},
        {"limit, next 3600", ScriptedAnswer::code(200, R"({"result":"LIMIT_EXCEEDED","nextAvailable":3600})"),
         Payment::SUCCESS, "", 3600, ""},
        {"limit, next negative", ScriptedAnswer::code(200, R"({"result":"LIMIT_EXCEEDED","nextAvailable":-5})"),
         Payment::REWARD_RATE_LIMIT_EXCEEDED, "", -5, REFUSED},
        {"limit, next a string", ScriptedAnswer::code(200, R"({"result":"LIMIT_EXCEEDED","nextAvailable":"60"})"),
         Payment::REWARD_RATE_LIMIT_EXCEEDED, "", -1, REFUSED},
        // A huge time stays huge: it must not wrap round to a small one.
        {"limit, next huge", ScriptedAnswer::code(200, R"({"result":"LIMIT_EXCEEDED","nextAvailable":1e12})"),
         Payment::SUCCESS, "", INT_MAX, ""},
        {"id a number", ScriptedAnswer::code(200, R"({"result":"OK","id":5})"), Payment::SUCCESS, "", -1, ""},
        {"rule not found", ScriptedAnswer::code(200, R"({"result":"RULE_NOT_FOUND","id":"x"})"),
         Payment::REWARD_RULE_NOT_FOUND, "x", -1, REFUSED},
        {"other word", ScriptedAnswer::code(200, R"({"result":"MAYBE"})"), Payment::ERROR_UNEXPECTED, "", -1,
         REFUSED},
        {"ok in small letters", ScriptedAnswer::code(200, R"({"result":"ok"})"), Payment::ERROR_UNEXPECTED, "", -1,
         REFUSED},
        {"no result", ScriptedAnswer::code(200, R"({"id":"p"})"), Payment::REWARD_ERROR, "", -1,
         "Can't parse JSON response from server"},
        {"result a number", ScriptedAnswer::code(200, R"({"result":0})"), Payment::REWARD_ERROR, "", -1,
         "Can't parse JSON response from server"},
        {"no JSON", ScriptedAnswer::code(200, "<html>"), Payment::REWARD_ERROR, "", -1, nullptr},
        {"503", ScriptedAnswer::code(503, "down for a while"), Payment::REWARD_ERROR, "", -1, "down for a while"},
        {"cut", ScriptedAnswer::cutConnection(), Payment::REWARD_ERROR, "", -1, nullptr},
    };
    for (const auto& c : cases) {
        // Replaces the service's answer for this request, so asking for "daily" again and again
        // never runs into its real limit.
        cloud.script("GET", ROUTE, {c.answer});
        RewardVerification::Result result = verify("daily");
        EXPECT_EQ(result.status, c.status) << c.name;
        // The id and next time are compared for these two statuses alone; in other rows those
        // columns have no effect.
        if (c.status == Payment::SUCCESS || c.status == Payment::REWARD_RULE_NOT_FOUND) {
            EXPECT_EQ(result.id, c.id) << c.name;
            EXPECT_EQ(result.nextAvailable, c.next) << c.name;
        }
        if (c.message) {
            EXPECT_EQ(result.message, c.message) << c.name;
        }
        // Covers the rows with a null message: the wording is left open, but some text must be
        // there.
        if (c.status == Payment::REWARD_ERROR) {
            EXPECT_FALSE(result.message.empty()) << c.name;
        }
    }
}

TEST_F(RewardVerificationTest, TwoRefusedLoginsAndASlowAnswerFail) {
    // The first 401 makes the client send the request once more, and the second ends the attempt.
    // The journal must therefore hold two requests, not one or three.
    cloud.script("GET", ROUTE, {ScriptedAnswer::code(401, ""), ScriptedAnswer::code(401, "")});
    EXPECT_EQ(verify("daily").status, Payment::REWARD_ERROR);
    EXPECT_EQ(cloud.journal(ROUTE).size(), 2u);

    // The timeout has to run out before the scripted delay of 3 s does, or the late answer would
    // still arrive.
    cloud_test::DefaultTimeout timeout(500);
    cloud.script("GET", ROUTE, {ScriptedAnswer::slow(std::chrono::seconds(3))});
    EXPECT_EQ(verify("daily").status, Payment::REWARD_ERROR);
}

}  // namespace
