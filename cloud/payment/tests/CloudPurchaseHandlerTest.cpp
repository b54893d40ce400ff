/*
 * Checks how the purchase handler turns answers of the payment broker into a verdict, a purchase
 * limit and ids on the transaction. A test starts one step of the handler through judge(), which
 * pumps until the callback has delivered its result, and then looks at the transaction, the
 * handler and the cloud's journal. Answers come either from scripts, for odd bodies and failures,
 * or from the broker service itself, for receipts and vouchers that have to stay the same over
 * several calls. The handler remembers the last limit it was given, so the order of calls within a
 * test matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/payment/CloudPurchaseHandler.h"
#include "cloud/payment/PaymentTransactionListener.h"
#include "cloud/payment/tests/PaymentTestSupport.h"

namespace {

using namespace payment_test;
using localcloud::ScriptedAnswer;
using qcs::payment::CloudPurchaseHandler;
using qcs::payment::PaymentBroker;
using qcs::payment::PaymentTransaction;
using qcs::payment::TransactionStatus;
using testing_support::pumpUntil;

// The transaction needs a listener, but these tests read results from the handler's callback and
// from the transaction, so the notifications are dropped.
struct NoListener : qcs::payment::PaymentTransactionListener {
    void onTransactionChanged(PaymentTransaction*) override {}
    void finishTransaction(PaymentTransaction*) override {}
    void confirmTransaction(PaymentTransaction*) override {}
    void reportPending(PaymentTransaction*) override {}
    void closePending(PaymentTransaction*) override {}
    void onStatusChanged(PaymentTransaction*) override {}
};

class CloudPurchaseHandlerTest : public ::testing::Test {
protected:
    // The service is added before the cloud starts. The transaction begins with recognisable old
    // ids, so a test can tell an id that an answer replaced from one that was left alone.
    void SetUp() override {
        cloud.addService(std::make_unique<localcloud::PaymentBrokerService>());
        cloud.start();
        account = lang::Ptr<AccountIdentity>(new AccountIdentity(cloud, "account1"));
        handler = lang::Ptr<CloudPurchaseHandler>(new CloudPurchaseHandler(new PaymentBroker(account.get())));
        transaction = lang::Ptr<PaymentTransaction>(new PaymentTransaction(&none, "iOSStore", product("coins")));
        transaction->setReceiptId("old-receipt");
        transaction->setVoucherId("old-voucher");
    }

    // Holds both values of one callback, so that judge() can return them together.
    struct Verdict {
        TransactionStatus verdict;
        float limit;
    };
    using Op = void (CloudPurchaseHandler::*)(PaymentTransaction*, const CloudPurchaseHandler::VerdictCallback&);
    // Starts one step and waits for its callback. If none comes within 30 seconds the expectation
    // fails and a REJECTED verdict with limit -1 is returned, so the test goes on without reading
    // an empty optional.
    Verdict judge(Op op = &CloudPurchaseHandler::verify) {
        std::optional<Verdict> result;
        (handler.get()->*op)(transaction.get(), [&](lang::Ptr<PaymentTransaction> t, TransactionStatus v, float l) {
            // The callback must hand back the very transaction that was passed in, not a copy.
            EXPECT_EQ(t.get(), transaction.get());
            result = Verdict{v, l};
        });
        // The callback may not run inside the call itself. This holds for steps that send no
        // request as well, because the device identity test also goes through here.
        EXPECT_FALSE(result);
        EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }, std::chrono::seconds(30)));
        return result.value_or(Verdict{qcs::payment::REJECTED, -1});
    }

    cloud_test::AppDataFolder appData;
    localcloud::LocalCloud cloud;
    lang::Ptr<AccountIdentity> account;
    lang::Ptr<CloudPurchaseHandler> handler;
    // Declared before the transaction that is given its address, so it is destroyed after it.
    NoListener none;
    lang::Ptr<PaymentTransaction> transaction;
};

// Each row gives the scripted answers and what must be left afterwards. The rows show that status
// names are compared with their letter case, that a 201 does not count as a 200, and that ids and
// limit are taken over even when the verdict is REJECTED: "no receipt" still stores v5 and 50.
// Fields of the wrong type are passed over without changing the old value.
TEST_F(CloudPurchaseHandlerTest, VerdictsOfAnswers) {
    struct Case {
        const char* name;
        std::vector<ScriptedAnswer> answers;
        TransactionStatus verdict;
        const char* receiptId;
        const char* voucherId;
        float limit;
    };
    // No row expects a real limit of -1, so the value can serve as a mark.
    const float keep = -1;  // the limit stays what it was
    // Refusals that a repeat would not change give REJECTED, such as 400 or 404. Failures of
    // login, connection or server give RETRY_LATER, and so does a 200 whose body is not JSON. The
    // array "[1]" is valid JSON without a receipt and is therefore REJECTED.
    std::vector<Case> cases = {
        {"purchased",
         {ScriptedAnswer::code(200, R"({"receipt":{"status":"Purchased","receiptId":"r9"},"voucher":{"id":"v9"},"availableLimit":120})")},
         qcs::payment::ACCEPTED, "r9", "v9", 120},
        {"pending confirmed", {ScriptedAnswer::code(200, R"({"receipt":{"status":"PendingConfirmed"}})")},
         qcs::payment::ACCEPTED, "old-receipt", "old-voucher", keep},
        {"initialized", {ScriptedAnswer::code(200, R"({"receipt":{"status":"Initialized","receiptId":"r2"}})")},
         qcs::payment::RETRY_LATER, "r2", "old-voucher", keep},
        {"letter case", {ScriptedAnswer::code(200, R"({"receipt":{"status":"purchased"}})")}, qcs::payment::REJECTED,
         "old-receipt", "old-voucher", keep},
        {"no status", {ScriptedAnswer::code(200, R"({"receipt":{"receiptId":"r3"}})")}, qcs::payment::REJECTED, "r3",
         "old-voucher", keep},
        {"status not text", {ScriptedAnswer::code(200, R"({"receipt":{"status":0}})")}, qcs::payment::REJECTED,
         "old-receipt", "old-voucher", keep},
        {"no receipt", {ScriptedAnswer::code(200, R"({"voucher":{"id":"v5"},"availableLimit":50})")},
         qcs::payment::REJECTED, "old-receipt", "v5", 50},
        {"limit as text", {ScriptedAnswer::code(200, R"({"receipt":{"status":"Purchased"},"availableLimit":"7"})")},
         qcs::payment::ACCEPTED, "old-receipt", "old-voucher", keep},
        {"voucher without text id", {ScriptedAnswer::code(200, R"({"receipt":{"status":"Purchased"},"voucher":{"id":3}})")},
         qcs::payment::ACCEPTED, "old-receipt", "old-voucher", keep},
        {"array body", {ScriptedAnswer::code(200, "[1]")}, qcs::payment::REJECTED, "old-receipt", "old-voucher", keep},
        {"429", {ScriptedAnswer::code(429, R"({"availableLimit":1})")}, qcs::payment::TOO_MANY_REQUESTS,
         "old-receipt", "old-voucher", keep},
        {"201", {ScriptedAnswer::code(201, R"({"receipt":{"status":"Purchased"}})")}, qcs::payment::REJECTED,
         "old-receipt", "old-voucher", keep},
        {"400", {ScriptedAnswer::code(400)}, qcs::payment::REJECTED, "old-receipt", "old-voucher", keep},
        {"404", {ScriptedAnswer::code(404)}, qcs::payment::REJECTED, "old-receipt", "old-voucher", keep},
        {"428", {ScriptedAnswer::code(428)}, qcs::payment::REJECTED, "old-receipt", "old-voucher", keep},
        {"401 twice", {ScriptedAnswer::code(401), ScriptedAnswer::code(401)}, qcs::payment::RETRY_LATER,
         "old-receipt", "old-voucher", keep},
        {"403", {ScriptedAnswer::code(403)}, qcs::payment::RETRY_LATER, "old-receipt", "old-voucher", keep},
        {"408", {ScriptedAnswer::code(408)}, qcs::payment::RETRY_LATER, "old-receipt", "old-voucher", keep},
        {"430", {ScriptedAnswer::code(430)}, qcs::payment::RETRY_LATER, "old-receipt", "old-voucher", keep},
        {"500", {ScriptedAnswer::code(500)}, qcs::payment::RETRY_LATER, "old-receipt", "old-voucher", keep},
        {"503", {ScriptedAnswer::code(503)}, qcs::payment::RETRY_LATER, "old-receipt", "old-voucher", keep},
        {"cut", {ScriptedAnswer::cutConnection()}, qcs::payment::RETRY_LATER, "old-receipt", "old-voucher", keep},
        {"not JSON", {ScriptedAnswer::code(200, "<html>")}, qcs::payment::RETRY_LATER, "old-receipt", "old-voucher",
         keep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ids are reset for each row, but the handler and its limit live on. The limit is
        // therefore read before the call: "purchased" sets 120, "pending confirmed" must still
        // report 120, and after "no receipt" the rows keep 50, also the 429 whose body says 1.
        transaction->setReceiptId("old-receipt");
        transaction->setVoucherId("old-voucher");
        const float before = handler->getAvailableLimit();
        // The wildcard covers the path of whichever step judge() is asked to run.
        cloud.script("POST", "/wallet/3.0/paymentBroker/*", c.answers);
        Verdict v = judge();
        EXPECT_EQ(v.verdict, c.verdict);
        EXPECT_EQ(transaction->getReceiptId(), c.receiptId);
        EXPECT_EQ(transaction->getVoucherId(), c.voucherId);
        EXPECT_EQ(v.limit, c.limit == keep ? before : c.limit);
        // The limit given to the callback and the one the handler keeps must agree.
        EXPECT_EQ(handler->getAvailableLimit(), v.limit);
        // Drops answers a row did not use up, so they cannot be served to the next one.
        cloud.clearScripts();
    }
}

TEST_F(CloudPurchaseHandlerTest, EachStepSendsItsRequest) {
    // The broker service has to accept this receipt, since the later steps depend on the receipt
    // id it hands out.
    transaction->setData({{"receipt-data", localcloud::PaymentBrokerService::storeReceipt("store-1", "coins")}});
    struct Case {
        Op op;
        const char* path;
    };
    // The order counts: verify comes first because its answer puts the receipt id on the
    // transaction that the following steps send.
    for (const Case& c : std::vector<Case>{{&CloudPurchaseHandler::verify, "purchase"},
                                           {&CloudPurchaseHandler::pending, "pending"},
                                           {&CloudPurchaseHandler::confirm, "confirm"},
                                           {&CloudPurchaseHandler::failPending, "failPending"}}) {
        // Cleared before each step, so one record is expected per step and the record of
        // failPending is still there after the loop.
        cloud.clearJournal();
        judge(c.op);
        auto records = cloud.journal();
        ASSERT_EQ(records.size(), 1u) << c.path;
        EXPECT_EQ(records[0].path, std::string("/wallet/3.0/paymentBroker/") + c.path);
        EXPECT_EQ(records[0].json.value("provider", ""), "iOSStore");
    }
    // The receipt id the server gave with the verification went back with the later steps.
    EXPECT_EQ(cloud.journal()[0].json.value("receiptId", ""), transaction->getReceiptId());
    // rfind with position 0 matches at the start of the text and nowhere else. "old-receipt" would
    // fail here, so the id must have been replaced.
    EXPECT_EQ(transaction->getReceiptId().rfind("receipt-", 0), 0u);
}

// Repeating a verification must not grant the goods twice: the voucher id stays the same and the
// service still holds one voucher.
TEST_F(CloudPurchaseHandlerTest, AStorePurchaseIsAcceptedOnceWithItsVoucher) {
    transaction->setData({{"receipt-data", localcloud::PaymentBrokerService::storeReceipt("store-7", "coins")}});
    Verdict first = judge();
    EXPECT_EQ(first.verdict, qcs::payment::ACCEPTED);
    const std::string voucher = transaction->getVoucherId();
    EXPECT_EQ(voucher.rfind("voucher-", 0), 0u);
    // The same store purchase verified again is the same receipt and voucher.
    Verdict again = judge();
    EXPECT_EQ(again.verdict, qcs::payment::ACCEPTED);
    EXPECT_EQ(transaction->getVoucherId(), voucher);
    EXPECT_EQ(cloud.service<localcloud::PaymentBrokerService>().vouchers().size(), 1u);

    // Receipt data that the broker service turns down by itself, without a scripted answer.
    transaction->setData({{"receipt-data", "bm90IGEgcmVjZWlwdA=="}});
    EXPECT_EQ(judge().verdict, qcs::payment::REJECTED);
}

TEST_F(CloudPurchaseHandlerTest, PendingWithADeviceIdentityIsAcceptedWithoutARequest) {
    // Replaces the fixture's handler, because judge() works on that member.
    lang::Ptr<CloudPurchaseHandler> deviceHandler(new CloudPurchaseHandler(new PaymentBroker(deviceIdentity(cloud).get())));
    handler = deviceHandler;
    Verdict v = judge(&CloudPurchaseHandler::pending);
    EXPECT_EQ(v.verdict, qcs::payment::ACCEPTED);
    // No answer has set a limit on this new handler, so this is the value it starts with.
    EXPECT_EQ(v.limit, 300.0f);
    EXPECT_TRUE(cloud.journal().empty());
}

TEST_F(CloudPurchaseHandlerTest, AvailableLimit) {
    // Waits for the callback like judge() does. A timeout yields -1, which none of the checks
    // below expects.
    auto fetch = [&] {
        std::optional<float> limit;
        handler->fetchAvailableLimit([&](float l) { limit = l; });
        EXPECT_TRUE(pumpUntil([&] { return limit.has_value(); }, std::chrono::seconds(30)));
        return limit.value_or(-1);
    };
    // A scripted answer serves one request, and the next fetch reaches the service again. A fetch
    // that fails must still call back, with the last known limit: 300 at first, then 42.5 after
    // the service has given it.
    cloud.script("GET", "/wallet/3.0/paymentBroker/availableLimit", {ScriptedAnswer::code(503)});
    EXPECT_EQ(fetch(), 300.0f);
    cloud.service<localcloud::PaymentBrokerService>().setAvailableLimit("account1", 42.5);
    EXPECT_EQ(fetch(), 42.5f);
    cloud.script("GET", "/wallet/3.0/paymentBroker/availableLimit", {ScriptedAnswer::cutConnection()});
    EXPECT_EQ(fetch(), 42.5f);
    // A limit sent as text is not converted, so 42.5 stays.
    cloud.script("GET", "/wallet/3.0/paymentBroker/availableLimit", {ScriptedAnswer::code(200, R"({"availableLimit":"9"})")});
    EXPECT_EQ(fetch(), 42.5f);
    auto records = cloud.journal();
    // Four fetches make four requests, so neither the 503 nor the cut connection was repeated.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1].method, "GET");
}

}  // namespace
