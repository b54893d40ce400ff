#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cloud/core/tests/CloudTestSupport.h"
#include "cloud/identity/IdentityLevel2.h"
#include "cloud/payment/PaymentProvider.h"
#include "cloud/payment/PaymentProviderPurchaseListener.h"
#include "cloud/payment/PaymentQueueListener.h"
#include "cloud/payment/PaymentTransaction.h"
#include "cloud/payment/Purchase.h"
#include "cloud/payment/catalog/Product.h"
#include "engine/lang/Ptr.h"
#include "engine/util/JSON.h"
#include "testing/EventPump.h"
#include "testing/cloud/CatalogService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/PaymentBrokerService.h"
#include "testing/cloud/TestIdentity.h"

namespace payment_test {

using namespace std::chrono_literals;

// An empty token is replaced by one made from the id, so product("ghost") carries "token-ghost".
// The type is fixed to CONSUMABLE.
inline qcs::catalog::Product product(const std::string& id, const std::string& token = "") {
    util::JSON json(util::JSON::ObjectType{});
    json["productId"] = id;
    json["productType"] = "CONSUMABLE";
    json["productToken"] = token.empty() ? "token-" + id : token;
    return qcs::catalog::Product(json);
}

// An account identity (the broker tells accounts from devices by type)
// whose tokens come straight from the local cloud.
class AccountIdentity : public qcs::IdentityLevel2 {
public:
    // Keeps a reference to the cloud, which therefore has to outlive the identity.
    AccountIdentity(localcloud::LocalCloud& cloud, std::string subject)
        : IdentityLevel2(nullptr), m_cloud(cloud), m_subject(std::move(subject)) {}
    // Issues a new token on each call, even when one is held, and counts it. The token is good for
    // an hour, so it does not expire during a test.
    void login() override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_token = m_cloud.tokens().issue("access", m_subject, 0, std::chrono::seconds(3600)).value;
        ++m_logins;
    }
    // Logs in on first use and after clearAccessToken, and otherwise returns the held token. The
    // argument is ignored.
    std::string getAccessToken(int) override {
        {
            // The inner block releases the lock before login() takes it again. std::mutex is not
            // recursive, so calling login() with the lock held would deadlock.
            std::lock_guard<std::mutex> lock(m_lock);
            if (!m_token.empty()) return m_token;
        }
        login();
        std::lock_guard<std::mutex> lock(m_lock);
        return m_token;
    }
    std::string getSegments() override { return ""; }
    // Forces the next getAccessToken to log in again, which a test can see in loginCount.
    void clearAccessToken() override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_token.clear();
    }
    std::string getServerAddress() override { return m_cloud.address(); }
    std::string getClientId() override { return "app1"; }
    std::string getDistributionChannel() override { return ""; }
    bool isAvailable() override { return true; }
    std::string getAccountId() override { return m_subject; }
    std::string getRefreshTokenKey() override { return "PaymentTestRefreshToken"; }
    void automaticLogin() override {}
    int loginCount() const { return m_logins; }

private:
    localcloud::LocalCloud& m_cloud;
    const std::string m_subject;
    std::mutex m_lock;
    std::string m_token;
    // Atomic because loginCount reads it without taking the lock.
    std::atomic<int> m_logins{0};
};

// A device identity: any identity that is no account.
inline lang::Ptr<localcloud::TestIdentity> deviceIdentity(localcloud::LocalCloud& cloud,
                                                           const std::string& subject = "device1") {
    // The token function copies the subject but refers to the cloud, so the cloud must outlive the
    // identity. Each call issues a fresh token, whereas AccountIdentity reuses its own.
    return lang::Ptr<localcloud::TestIdentity>(new localcloud::TestIdentity(
        cloud.address(), "app1",
        [&cloud, subject] { return cloud.tokens().issue("access", subject, 0, std::chrono::seconds(3600)).value; }));
}

// A simulated store behind the provider base: purchases wait until the test
// reports their result; finished transactions are recorded.
class TestStoreProvider : public qcs::payment::PaymentProvider {
public:
    explicit TestStoreProvider(qcs::catalog::Catalog* catalog, std::string id = "iOSStore")
        : PaymentProvider(catalog), m_id(std::move(id)) {}
    std::string getId() const override { return m_id; }
    // Notes the product and returns at once with the preset answer. The purchase stays open until
    // the test calls one of the report methods.
    std::string purchase(qcs::payment::PaymentTransaction* transaction) override {
        purchases.push_back(transaction->getProduct().getId());
        return purchaseAnswer;
    }
    void finishTransaction(qcs::payment::PaymentTransaction* transaction) override {
        // Records the purchase id and not the product id, so a test compares it with the store
        // transaction it reported.
        finished.push_back(transaction->getPurchaseId());
    }
    // Asks for a restore until one has been done: false gives true, and true gives false.
    bool isRestoreNeeded(bool restored) override { return !restored; }
    bool reportsTransactionId() override { return reportsIds; }
    // Reports INITIALIZED from inside the call, so the base hears the result before
    // initializeStore returns.
    void initializeStore() override {
        ++storeStarts;
        initializationDone(qcs::payment::PaymentProviderListener::INITIALIZED);
    }

    // The store's report of a purchase.
    void report(const qcs::catalog::Product& p, qcs::payment::PurchaseInfo::PurchaseStatus status,
                const std::string& purchaseId, const std::map<std::string, std::string>& data) {
        purchaseDone(p, status, purchaseId, data);
    }
    // A purchased report with a receipt the local cloud can read.
    void reportPurchased(const qcs::catalog::Product& p, const std::string& storeTransaction) {
        // The same transaction id goes into the receipt and into the report as purchase id, so
        // what the broker reads agrees with what the provider said.
        report(p, qcs::payment::PurchaseInfo::PURCHASED, storeTransaction,
               {{"receipt-data", localcloud::PaymentBrokerService::storeReceipt(storeTransaction, p.getId())}});
    }
    void reportFailed(const qcs::catalog::Product& p, qcs::payment::PurchaseInfo::PurchaseStatus status) {
        purchaseFailed(p, status);
    }
    // The listener is passed in by the test, so the call goes straight to it and not through the
    // provider base.
    void dismissed(const std::string& productId, qcs::payment::PaymentProviderPurchaseListener* listener) {
        listener->onProviderPurchaseUIDismissed(this, productId);
    }
    // Expose the base's reports.
    using PaymentProvider::initializationDone;
    using PaymentProvider::restoreDone;
    using PaymentProvider::restoreFailed;

    std::vector<std::string> purchases;
    std::vector<std::string> finished;
    std::string purchaseAnswer;
    bool reportsIds = false;
    int storeStarts = 0;

private:
    std::string m_id;
};

// Keeps every report of a payment queue.
class RecordingQueueListener : public qcs::payment::PaymentQueueListener {
public:
    void onPaymentQueueReady(bool within) override { ready.push_back(within); }
    // Keeps a copy, because the reference is not known to stay valid after the call.
    void onTransactionUpdated(const qcs::payment::Purchase& purchase) override { updates.push_back(purchase); }
    void onPurchaseLimitExceeded() override { ++limitExceeded; }

    // The statuses in order of arrival, as plain integers, so a test can compare a whole sequence
    // at once.
    std::vector<int> statuses() const {
        std::vector<int> out;
        for (const auto& u : updates) out.push_back(u.getStatus());
        return out;
    }

    // One element for each ready report, so the size tells how often the queue reported and the
    // value whether the limit still held.
    std::vector<bool> ready;
    std::vector<qcs::payment::Purchase> updates;
    int limitExceeded = 0;
};

}  // namespace payment_test
