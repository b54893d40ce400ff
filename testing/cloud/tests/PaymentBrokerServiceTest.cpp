// The local payment broker takes only receipts the local store signed, and
// pays a store purchase to one account only.
#include <gtest/gtest.h>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "testing/cloud/Base64.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/PaymentBrokerService.h"
#include "testing/cloud/tests/CloudClient.h"

namespace {

using namespace std::chrono_literals;
using localcloud::PaymentBrokerService;
using localcloud_test::call;
using nlohmann::json;

class PaymentBrokerServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloud.addService(std::make_unique<PaymentBrokerService>());
        cloud.start();
    }
    std::string token(const std::string& subject) { return cloud.tokens().issue("access", subject, 1, 3600s).value; }
    // The verdict of a purchase verification: status and voucher id ("" for none).
    std::pair<std::string, std::string> verify(const std::string& subject, const std::string& receiptData) {
        json body = {{"productToken", "coins"}, {"provider", "iOSStore"},
                     {"providerReceipt", {{"receipt-data", receiptData}}}};
        auto reply = call("POST", cloud.address() + "/wallet/3.0/paymentBroker/purchase", body.dump(),
                          {"Content-Type: application/json", "X-Access-Token: " + token(subject)});
        EXPECT_EQ(reply.status, 200) << reply.body;
        json answer = json::parse(reply.body);
        return {answer["receipt"].value("status", ""),
                answer.contains("voucher") ? answer["voucher"].value("id", "") : std::string()};
    }
    static std::string encoded(const json& receipt) { return localcloud::Base64::encode(receipt.dump()); }

    localcloud::LocalCloud cloud;
};

TEST_F(PaymentBrokerServiceTest, OnlyReceiptsTheStoreSignedArePaid) {
    const json made = json::parse(*localcloud::Base64::decode(PaymentBrokerService::storeReceipt("t-1", "coins")));
    const std::string good = made.at("signature");
    struct Case {
        const char* name;
        json receipt;
        bool paid;
    };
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
        EXPECT_EQ(status, c.paid ? "Purchased" : "Failed");
        EXPECT_EQ(voucher.empty(), !c.paid);
    }
    EXPECT_EQ(cloud.service<PaymentBrokerService>().vouchers().size(), 1u);
}

TEST_F(PaymentBrokerServiceTest, AReceiptIsPaidToTheAccountThatShowedItFirstOnly) {
    const std::string receipt = PaymentBrokerService::storeReceipt("t-9", "coins");
    const auto first = verify("account-A", receipt);
    EXPECT_EQ(first.first, "Purchased");
    // Again by A (a client repeating after a crash): the same voucher.
    EXPECT_EQ(verify("account-A", receipt), first);
    // B replaying A's receipt gets nothing of A's.
    const auto replayed = verify("account-B", receipt);
    EXPECT_EQ(replayed.first, "Failed");
    EXPECT_EQ(replayed.second, "");
    const auto vouchers = cloud.service<PaymentBrokerService>().vouchers();
    ASSERT_EQ(vouchers.size(), 1u);
    EXPECT_EQ(vouchers[0].subject, "account-A");

    // Nor through a pending report of its own that it confirms with A's receipt.
    auto pending = call("POST", cloud.address() + "/wallet/3.0/paymentBroker/pending",
                        json({{"productToken", "coins"}, {"provider", "iOSStore"}}).dump(),
                        {"Content-Type: application/json", "X-Access-Token: " + token("account-B")});
    ASSERT_EQ(pending.status, 200);
    const std::string receiptId = json::parse(pending.body)["receipt"]["receiptId"];
    auto confirmed = call("POST", cloud.address() + "/wallet/3.0/paymentBroker/confirm",
                          json({{"provider", "iOSStore"}, {"receiptId", receiptId},
                                {"providerReceipt", {{"receipt-data", receipt}}}})
                              .dump(),
                          {"Content-Type: application/json", "X-Access-Token: " + token("account-B")});
    ASSERT_EQ(confirmed.status, 200);
    json answer = json::parse(confirmed.body);
    EXPECT_EQ(answer["receipt"]["receiptId"], receiptId);
    EXPECT_EQ(answer["receipt"]["status"], "Failed");
    EXPECT_FALSE(answer.contains("voucher"));
}

}  // namespace
