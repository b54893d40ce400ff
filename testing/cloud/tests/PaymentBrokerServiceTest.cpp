// The local payment broker takes only receipts the local store signed, and
// pays a store purchase to one account only.
#include <gtest/gtest.h>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "testing/cloud/Base64.h"
#include "testing/cloud/CatalogService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/PaymentBrokerService.h"
#include "testing/cloud/tests/CloudClient.h"

namespace {

using namespace std::chrono_literals;
using localcloud::PaymentBrokerService;
using localcloud_test::call;
using nlohmann::json;

// googletest builds a new fixture object for each test, so each one runs against its own cloud
// member and counts vouchers from zero. Purchases go over HTTP with a subject's token, while the
// voucher list is read directly from the service object.
class PaymentBrokerServiceTest : public ::testing::Test {
protected:
    // The service is registered before start(). A derived fixture that needs more services has to
    // add them first and then call this method, because it starts the cloud at its end.
    void SetUp() override {
        cloud.addService(std::make_unique<PaymentBrokerService>());
        cloud.start();
    }
    // The subject is the account a voucher is booked to, so calling this with two names is all it
    // takes to play two accounts. The token lasts an hour, well beyond any test here.
    std::string token(const std::string& subject) { return cloud.tokens().issue("access", subject, 1, 3600s).value; }
    // The verdict of a purchase verification: status and voucher id ("" for none).
    std::pair<std::string, std::string> verify(const std::string& subject, const std::string& receiptData,
                                               const std::string& productToken = "coins") {
        // The default product token "coins" equals the product id in the receipts of the tests
        // that run without a catalog. With a catalog the two differ, and the caller passes the
        // token itself.
        json body = {{"productToken", productToken}, {"provider", "iOSStore"},
                     {"providerReceipt", {{"receipt-data", receiptData}}}};
        auto reply = call("POST", cloud.address() + "/wallet/3.0/paymentBroker/purchase", body.dump(),
                          {"Content-Type: application/json", "X-Access-Token: " + token(subject)});
        // A refused receipt is also answered with 200; the verdict is in the body. EXPECT is used
        // since ASSERT cannot stand in a function that returns a value, so parsing goes on after a
        // wrong status and throws if the body is no JSON.
        EXPECT_EQ(reply.status, 200) << reply.body;
        json answer = json::parse(reply.body);
        // A reply without a status or voucher gives empty strings, but one without a "receipt"
        // object throws here, since value() needs an object.
        return {answer["receipt"].value("status", ""),
                answer.contains("voucher") ? answer["voucher"].value("id", "") : std::string()};
    }
    // Gives a hand-built receipt the same shape storeReceipt() returns, Base64 around JSON text,
    // so an altered one differs from a real one in its fields and not in its wrapping.
    static std::string encoded(const json& receipt) { return localcloud::Base64::encode(receipt.dump()); }

    localcloud::LocalCloud cloud;
};

TEST_F(PaymentBrokerServiceTest, OnlyReceiptsTheStoreSignedArePaid) {
    // Takes a genuine receipt apart to get a signature for transaction t-1, product "coins". The
    // cases below reuse it with one field changed at a time.
    const json made = json::parse(*localcloud::Base64::decode(PaymentBrokerService::storeReceipt("t-1", "coins")));
    const std::string good = made.at("signature");
    struct Case {
        const char* name;
        json receipt;
        bool paid;
    };
    // Order matters: the first case pays t-1, so the later t-1 cases with "gems" or quantity 5
    // must fail even though their transaction already has a voucher to hand out. The numeric
    // signature 7 must end as "Failed" too, not as an error status, because verify() expects 200.
    const Case cases[] = {
        {"signed by the store", {{"store", "sim"}, {"transaction", "t-1"}, {"product", "coins"}, {"quantity", 1},
                                 {"date", 1.5e9}, {"signature", good}}, true},
        {"hand-made, no signature", {{"store", "sim"}, {"transaction", "t-2"}, {"product", "coins"}, {"quantity", 1}},
         false},
        {"another transaction's signature", {{"store", "sim"}, {"transaction", "t-3"}, {"product", "coins"},
                                             {"quantity", 1}, {"signature", good}}, false},
        {"another product", {{"store", "sim"}, {"transaction", "t-1"}, {"product", "gems"}, {"quantity", 1},
                             {"signature", good}}, false},
        {"more of it", {{"store", "sim"}, {"transaction", "t-1"}, {"product", "coins"}, {"quantity", 5},
                        {"signature", good}}, false},
        {"a lower-case signature", {{"store", "sim"}, {"transaction", "t-4"}, {"product", "coins"}, {"quantity", 1},
                                    {"signature", "0000"}}, false},
        {"a signature that is no text", {{"store", "sim"}, {"transaction", "t-5"}, {"product", "coins"},
                                         {"quantity", 1}, {"signature", 7}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [status, voucher] = verify("account-A", encoded(c.receipt));
        // Status and voucher are checked separately: a "Failed" answer that still carried a
        // voucher id would be caught by the second check.
        EXPECT_EQ(status, c.paid ? "Purchased" : "Failed");
        EXPECT_EQ(voucher.empty(), !c.paid);
    }
    // Seven requests went in and one was payable, so a refused receipt may not leave a voucher
    // behind in the service either.
    EXPECT_EQ(cloud.service<PaymentBrokerService>().vouchers().size(), 1u);
}

TEST_F(PaymentBrokerServiceTest, AReceiptIsPaidToTheAccountThatShowedItFirstOnly) {
    const std::string receipt = PaymentBrokerService::storeReceipt("t-9", "coins");
    // The whole pair is kept, so the repeat below is compared by voucher id as well as by status;
    // a second, new voucher would fail it.
    const auto first = verify("account-A", receipt);
    EXPECT_EQ(first.first, "Purchased");
    // Again by A (a client repeating after a crash): the same voucher.
    EXPECT_EQ(verify("account-A", receipt), first);
    // B replaying A's receipt gets nothing of A's.
    const auto replayed = verify("account-B", receipt);
    EXPECT_EQ(replayed.first, "Failed");
    EXPECT_EQ(replayed.second, "");
    const auto vouchers = cloud.service<PaymentBrokerService>().vouchers();
    // ASSERT stops the test here, because the next line indexes the first element. The count is
    // one after three requests with the same receipt.
    ASSERT_EQ(vouchers.size(), 1u);
    EXPECT_EQ(vouchers[0].subject, "account-A");

    // Nor through a pending report of its own that it confirms with A's receipt.
    auto pending = call("POST", cloud.address() + "/wallet/3.0/paymentBroker/pending",
                        json({{"productToken", "coins"}, {"provider", "iOSStore"}}).dump(),
                        {"Content-Type: application/json", "X-Access-Token: " + token("account-B")});
    ASSERT_EQ(pending.status, 200);
    // The broker names the pending report with this id, and the confirm request has to send it
    // back to say which report the receipt belongs to.
    const std::string receiptId = json::parse(pending.body)["receipt"]["receiptId"];
    auto confirmed = call("POST", cloud.address() + "/wallet/3.0/paymentBroker/confirm",
                          json({{"provider", "iOSStore"}, {"receiptId", receiptId},
                                {"providerReceipt", {{"receipt-data", receipt}}}})
                              .dump(),
                          {"Content-Type: application/json", "X-Access-Token: " + token("account-B")});
    ASSERT_EQ(confirmed.status, 200);
    json answer = json::parse(confirmed.body);
    // The answer is about B's own report, now failed, and not about the purchase A was paid for.
    EXPECT_EQ(answer["receipt"]["receiptId"], receiptId);
    EXPECT_EQ(answer["receipt"]["status"], "Failed");
    EXPECT_FALSE(answer.contains("voucher"));
}

// With the cloud's catalog (a coin pack and an ad removal for "iOSStore"),
// a signed receipt pays only for the product it names.
class PaymentBrokerCatalogTest : public PaymentBrokerServiceTest {
protected:
    // The catalog has to be added before the base SetUp(), which starts the cloud.
    void SetUp() override {
        cloud.addService(std::make_unique<localcloud::CatalogService>());
        PaymentBrokerServiceTest::SetUp();
    }
};

TEST_F(PaymentBrokerCatalogTest, AReceiptPaysOnlyForTheProductItNames) {
    // signedProduct is what the store's receipt names, productToken is what the client claims to
    // have bought. A case is paid when the catalog ties the two together.
    struct Case {
        const char* name;
        std::string transaction;
        std::string signedProduct;
        std::string productToken;
        bool paid;
    };
    // The last case shows c-1 again and so must stay behind the first, which pays it. In c-3 the
    // receipt is genuine and unused, so the mismatch of product and token is the one reason to
    // refuse it.
    const Case cases[] = {
        {"the store's id of the product", "c-1", "app.tessel.coins100", "token-coins100", true},
        {"the catalog's id of the product", "c-2", "coins100", "token-coins100", true},
        {"a cheap product for a dear one", "c-3", "app.tessel.coins100", "token-noads", false},
        {"a product the catalog does not sell", "c-4", "app.tessel.coins100", "token-gold", false},
        {"the token itself as the product", "c-5", "token-noads", "token-noads", false},
        // A purchase already paid is not paid again as another product.
        {"a paid coin pack shown again for the ad removal", "c-1", "app.tessel.coins100", "token-noads", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [status, voucher] =
            verify("account-A", PaymentBrokerService::storeReceipt(c.transaction, c.signedProduct), c.productToken);
        EXPECT_EQ(status, c.paid ? "Purchased" : "Failed");
        EXPECT_EQ(voucher.empty(), !c.paid);
    }
    const auto vouchers = cloud.service<PaymentBrokerService>().vouchers();
    // Of the six cases c-1 and c-2 are paid, one voucher each. Both carry the token of the coin
    // pack, whichever of the two product ids the receipt used.
    ASSERT_EQ(vouchers.size(), 2u);
    for (const auto& v : vouchers) EXPECT_EQ(v.productToken, "token-coins100");

    // Nor through a pending report of the dear product confirmed with the cheap receipt.
    const std::string headers = "X-Access-Token: " + token("account-A");
    auto pending = call("POST", cloud.address() + "/wallet/3.0/paymentBroker/pending",
                        json({{"productToken", "token-noads"}, {"provider", "iOSStore"}}).dump(),
                        {"Content-Type: application/json", headers});
    ASSERT_EQ(pending.status, 200);
    const std::string receiptId = json::parse(pending.body)["receipt"]["receiptId"];
    // c-6 is a transaction not shown before, so the refusal comes from the product and not from an
    // earlier payment.
    auto confirmed = call("POST", cloud.address() + "/wallet/3.0/paymentBroker/confirm",
                          json({{"provider", "iOSStore"}, {"receiptId", receiptId},
                                {"providerReceipt",
                                 {{"receipt-data", PaymentBrokerService::storeReceipt("c-6", "app.tessel.coins100")}}}})
                              .dump(),
                          {"Content-Type: application/json", headers});
    ASSERT_EQ(confirmed.status, 200);
    EXPECT_EQ(json::parse(confirmed.body)["receipt"]["status"], "Failed");
    // Still the two vouchers from the table: the failed confirmation added none.
    EXPECT_EQ(cloud.service<PaymentBrokerService>().vouchers().size(), 2u);
}

}  // namespace
