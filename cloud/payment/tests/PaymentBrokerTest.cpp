/*
 * Runs PaymentBroker against a LocalCloud and checks both ends of an operation: the request the
 * cloud kept in its journal, and the status and JSON the callback received. A test scripts the
 * cloud's answers, starts an operation, then pumps until the callback has run on the test's own
 * thread. Scripts and journal belong to the fixture's cloud and last longer than one loop step, so
 * the table-driven tests clear the scripts after each case.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cloud/payment/PaymentBroker.h"
#include "cloud/payment/tests/PaymentTestSupport.h"
#include "testing/LogCapture.h"

namespace {

using namespace payment_test;
using localcloud::ScriptedAnswer;
using qcs::payment::PaymentBroker;
using testing_support::pumpUntil;

class PaymentBrokerTest : public ::testing::Test {
protected:
    // Both identities are built on the cloud once it has started. The broker treats the two kinds
    // differently: verify goes to the purchase route for the account and to the verify route for
    // the device.
    void SetUp() override {
        cloud.addService(std::make_unique<localcloud::PaymentBrokerService>());
        cloud.start();
        account = lang::Ptr<AccountIdentity>(new AccountIdentity(cloud, "account1"));
        device = deviceIdentity(cloud);
    }

    // What one callback delivered, copied out of its arguments. A null JSON becomes the text
    // "null", while an empty text means that no callback came.
    struct Answer {
        int status = 0;
        std::string json;
        std::thread::id thread;
    };
    // Runs one operation and waits for its callback.
    Answer call(PaymentBroker& broker, const std::function<void(PaymentBroker&, const PaymentBroker::Callback&)>& op) {
        // Stays empty until the callback runs, which keeps "not called yet" apart from an answer
        // with status 0.
        std::optional<Answer> answer;
        op(broker, [&answer](int status, const util::JSON& json) {
            answer = Answer{status, json.toString(0), std::this_thread::get_id()};
        });
        // Nothing has been pumped yet, so an answer here would mean that the callback ran before
        // its caller got control back.
        EXPECT_FALSE(answer) << "called during the operation";
        // Thirty seconds lie well above the broker's own five-second limit, so a broker time-out
        // still arrives as an answer and does not end this wait.
        EXPECT_TRUE(pumpUntil([&] { return answer.has_value(); }, std::chrono::seconds(30)));
        // After a failed wait the default Answer, status 0 and no text, lets the caller's own
        // expectations fail instead of reading an empty optional.
        return answer.value_or(Answer{});
    }

    // Members are destroyed in reverse order: the identities go before the cloud they were built
    // on, and the app data folder goes last.
    cloud_test::AppDataFolder appData;
    localcloud::LocalCloud cloud;
    lang::Ptr<AccountIdentity> account;
    lang::Ptr<localcloud::TestIdentity> device;
};

TEST_F(PaymentBrokerTest, RequestsAndBodies) {
    // The keys are listed as receipt-data, a, but the expected bodies have a first: keys come out
    // sorted, which makes an exact text comparison possible.
    const PaymentBroker::Table receipt{{"receipt-data", "abc"}, {"a", "1"}};
    struct Case {
        const char* name;
        bool accountIdentity;
        std::function<void(PaymentBroker&, const PaymentBroker::Callback&)> op;
        const char* method;
        const char* path;  // "" when nothing is sent
        // The exact text of the request body. An empty string means a request without a body, for
        // which no content type is checked.
        const char* body;
    };
    // An empty receipt table is still sent, as "providerReceipt":{}, whereas pending has no such
    // key at all.
    std::vector<Case> cases = {
        {"limit", true, [](PaymentBroker& b, const auto& cb) { b.getAvailableLimit(cb); }, "GET", "availableLimit",
         ""},
        {"verify account", true, [&](PaymentBroker& b, const auto& cb) { b.verify("iOSStore", "tok", receipt, cb); },
         "POST", "purchase", R"({"productToken":"tok","provider":"iOSStore","providerReceipt":{"a":"1","receipt-data":"abc"}})"},
        {"verify device", false, [&](PaymentBroker& b, const auto& cb) { b.verify("iOSStore", "tok", receipt, cb); },
         "POST", "verify", R"({"productToken":"tok","provider":"iOSStore","providerReceipt":{"a":"1","receipt-data":"abc"}})"},
        {"verify without receipt", true, [](PaymentBroker& b, const auto& cb) { b.verify("iOSStore", "tok", {}, cb); },
         "POST", "purchase", R"({"productToken":"tok","provider":"iOSStore","providerReceipt":{}})"},
        {"pending", true, [](PaymentBroker& b, const auto& cb) { b.pending("iOSStore", "tok", cb); }, "POST",
         "pending", R"({"productToken":"tok","provider":"iOSStore"})"},
        {"confirm", true, [&](PaymentBroker& b, const auto& cb) { b.confirm("iOSStore", "r1", receipt, cb); },
         "POST", "confirm", R"({"provider":"iOSStore","providerReceipt":{"a":"1","receipt-data":"abc"},"receiptId":"r1"})"},
        {"failPending", false, [](PaymentBroker& b, const auto& cb) { b.failPending("iOSStore", "r1", cb); }, "POST",
         "failPending", R"({"provider":"iOSStore","receiptId":"r1"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every route answers 200 with a body of its own, so only the request is judged here.
        cloud.script("*", "/wallet/3.0/paymentBroker/*", {ScriptedAnswer::code(200, R"({"seen":true})")});
        // Drops the previous case's request, so that one record below means one request for this
        // case.
        cloud.clearJournal();
        lang::Ptr<PaymentBroker> broker(
            new PaymentBroker(c.accountIdentity ? static_cast<qcs::Identity*>(account.get()) : device.get()));
        Answer answer = call(*broker, c.op);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.json, R"({"seen":true})");
        // The callback has to run on the pumping thread, so what it captures needs no lock.
        EXPECT_EQ(answer.thread, std::this_thread::get_id());
        auto records = cloud.journal();
        // An ASSERT, because the lines below index records[0].
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].method, c.method);
        EXPECT_EQ(records[0].path, std::string("/wallet/3.0/paymentBroker/") + c.path);
        EXPECT_EQ(records[0].query, "");
        EXPECT_EQ(records[0].body, c.body);
        EXPECT_FALSE(records[0].header("X-Access-Token").empty());
        if (*c.body) {
            EXPECT_EQ(records[0].header("Content-type"), "application/json");
        }
        cloud.clearScripts();
    }
}

// With a device identity, pending reports success, status 200 with a null JSON, without contacting
// the cloud. The callback is still deferred, as call() checks, so callers can handle both
// identities alike.
TEST_F(PaymentBrokerTest, PendingWithADeviceIdentitySendsNothing) {
    lang::Ptr<PaymentBroker> broker(new PaymentBroker(device.get()));
    Answer answer = call(*broker, [](PaymentBroker& b, const auto& cb) { b.pending("iOSStore", "tok", cb); });
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.json, "null");
    EXPECT_TRUE(cloud.journal().empty());
}

// An HTTP error keeps its code, so 404 gives 404, while a cut connection and a 200 whose body does
// not parse both give -1. Only the parse failure is logged as an error; the others are warnings.
TEST_F(PaymentBrokerTest, FailuresBecomeStatusesWithANullAnswerAndALogLine) {
    struct Case {
        const char* name;
        std::vector<ScriptedAnswer> answers;
        int status;
        int level;
        const char* message;
    };
    // The 401 case scripts two answers, so that a repeated request is refused as well and 401
    // stays the final status.
    std::vector<Case> cases = {
        {"404", {ScriptedAnswer::code(404, "nope")}, 404, lang::log::LEVEL_WARNING, "payment broker request failed: 404"},
        {"503", {ScriptedAnswer::code(503, "busy")}, 503, lang::log::LEVEL_WARNING, "payment broker request failed"},
        {"401 twice", {ScriptedAnswer::code(401), ScriptedAnswer::code(401)}, 401, lang::log::LEVEL_WARNING,
         "payment broker request failed"},
        {"cut", {ScriptedAnswer::cutConnection()}, -1, lang::log::LEVEL_WARNING, "payment broker request failed"},
        {"not JSON", {ScriptedAnswer::code(200, "<html>")}, -1, lang::log::LEVEL_ERROR, "response JSON parsing failed"},
    };
    // One broker serves all the cases, so a failure must not spoil the request after it.
    lang::Ptr<PaymentBroker> broker(new PaymentBroker(account.get()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so that a line logged by an earlier one cannot satisfy the
        // check.
        testing_support::LogCapture log;
        cloud.script("POST", "/wallet/3.0/paymentBroker/*", c.answers);
        Answer answer = call(*broker, [](PaymentBroker& b, const auto& cb) { b.failPending("iOSStore", "r1", cb); });
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.json, "null");
        EXPECT_TRUE(log.contains("PaymentBroker", c.level, c.message));
        // The broker's answer never reaches the log.
        for (const char* body : {"nope", "busy", "<html>"}) EXPECT_FALSE(log.contains(body)) << body;
        cloud.clearScripts();
    }
}

TEST_F(PaymentBrokerTest, AnAnswerPastFiveSecondsIsATimeOut) {
    // The answer is held for 6 s, one second past the limit, and the result is the same -1 as for
    // a cut connection.
    cloud.script("GET", "/wallet/3.0/paymentBroker/availableLimit", {ScriptedAnswer::slow(std::chrono::seconds(6))});
    lang::Ptr<PaymentBroker> broker(new PaymentBroker(account.get()));
    Answer answer = call(*broker, [](PaymentBroker& b, const auto& cb) { b.getAvailableLimit(cb); });
    // The default time-out (30 s) would have waited for the answer.
    EXPECT_EQ(answer.status, -1);
}

TEST_F(PaymentBrokerTest, TheBrokerMayGoBeforeItsAnswers) {
    cloud.script("GET", "/wallet/3.0/paymentBroker/availableLimit",
                 {ScriptedAnswer::slow(std::chrono::milliseconds(200))});
    // Lives outside the block because the callback writes to it after the broker's Ptr is gone.
    std::optional<int> status;
    {
        // This Ptr ends with the block, about 200 ms before the answer, so the request must not
        // depend on the caller keeping the broker.
        lang::Ptr<PaymentBroker> broker(new PaymentBroker(account.get()));
        broker->getAvailableLimit([&](int s, const util::JSON&) { status = s; });
    }
    ASSERT_TRUE(pumpUntil([&] { return status.has_value(); }));
    EXPECT_EQ(*status, 200);
}

}  // namespace
