/*
 * Checks how PaymentProvider reports results, using a TestStoreProvider over a local catalog
 * service. Two ways of delivery are kept apart: initialization and restore results are queued and
 * reach their callbacks at a later pump, whereas purchase reports reach the purchase listener
 * within the call. Further tests cover reports without a receiver, a provider without restore
 * support, and the copying of the Purchase and PurchaseInfo records.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/payment/ProviderPurchase.h"
#include "cloud/payment/Purchase.h"
#include "cloud/payment/PurchaseInfo.h"
#include "cloud/payment/catalog/Catalog.h"
#include "cloud/payment/tests/PaymentTestSupport.h"
#include "engine/lang/Exception.h"
#include "testing/LogCapture.h"

namespace {

using namespace payment_test;
using localcloud::ScriptedAnswer;
using qcs::payment::PaymentProvider;
using qcs::payment::PurchaseInfo;
using testing_support::pumpFrames;
using testing_support::pumpUntil;

// Copies plain values out of each report during the call, so no test holds on to the
// ProviderPurchase reference. Of the data only the number of entries is kept.
struct RecordingPurchaseListener : qcs::payment::PaymentProviderPurchaseListener {
    void onProviderPurchaseUIDismissed(PaymentProvider*, const std::string& id) override { dismissed.push_back(id); }
    void onProviderPurchase(PaymentProvider*, const qcs::payment::ProviderPurchase& p) override {
        reports.push_back({p.getStatus(), p.getProduct().getId(), p.getPurchaseId(), p.getData().size()});
    }
    struct Report {
        int status;
        std::string product;
        std::string purchaseId;
        size_t dataSize;
    };
    std::vector<std::string> dismissed;
    std::vector<Report> reports;
};

class PaymentProviderTest : public ::testing::Test {
protected:
    // The order follows the dependencies: the identity needs the cloud, the catalog takes the
    // identity, and the provider takes the catalog.
    void SetUp() override {
        cloud.addService(std::make_unique<localcloud::CatalogService>());
        cloud.start();
        identity = deviceIdentity(cloud);
        catalog = std::make_unique<qcs::catalog::Catalog>(identity.get(), "");
        provider = lang::Ptr<TestStoreProvider>(new TestStoreProvider(catalog.get()));
    }

    // Destruction runs from the bottom up, so the provider goes before the catalog whose raw
    // pointer it was given, and the cloud goes last.
    localcloud::LocalCloud cloud;
    lang::Ptr<localcloud::TestIdentity> identity;
    std::unique_ptr<qcs::catalog::Catalog> catalog;
    lang::Ptr<TestStoreProvider> provider;
};

TEST_F(PaymentProviderTest, InitializeFetchesTheCatalogThenStartsTheStore) {
    std::vector<int> statuses;
    provider->initialize(identity.get(), [&](PaymentProvider* p, PaymentProvider::Status s) {
        EXPECT_EQ(p, provider.get());
        statuses.push_back(s);
    });
    ASSERT_TRUE(pumpUntil([&] { return !statuses.empty(); }));
    EXPECT_EQ(statuses, std::vector<int>{0});
    EXPECT_EQ(provider->storeStarts, 1);
    // An ASSERT, because the next lines index the list.
    ASSERT_EQ(provider->getProducts().size(), 2u);
    EXPECT_EQ(provider->getProducts()[0].getId(), "coins100");
    // The catalog is asked for one store's products, by the provider's id. With no request in the
    // journal, at(0) throws instead of reading past the end.
    EXPECT_EQ(cloud.journal("/catalog/").at(0).queryParam("provider"), "iOSStore");
}

// A catalog answer of 503 reaches the callback as status 3, and the store is not started, so a
// store start can count on a completed fetch.
TEST_F(PaymentProviderTest, AFailedCatalogFetchReportsThreeAndStartsNoStore) {
    cloud.script("GET", "/catalog/3.0/products", {ScriptedAnswer::code(503)});
    std::vector<int> statuses;
    provider->initialize(identity.get(), [&](PaymentProvider*, PaymentProvider::Status s) { statuses.push_back(s); });
    ASSERT_TRUE(pumpUntil([&] { return !statuses.empty(); }));
    EXPECT_EQ(statuses, std::vector<int>{3});
    EXPECT_EQ(provider->storeStarts, 0);
    EXPECT_TRUE(provider->getProducts().empty());
}

TEST_F(PaymentProviderTest, ReportsArePostedInOrderAndNeverDuringTheCall) {
    std::vector<int> statuses;
    provider->initialize(identity.get(), [&](PaymentProvider*, PaymentProvider::Status s) { statuses.push_back(s); });
    ASSERT_TRUE(pumpUntil([&] { return !statuses.empty(); }));
    // Drops the 0 of the real start, so that only the two direct reports below are compared. They
    // reach the same callback, which stays set after its first status.
    statuses.clear();
    provider->initializationDone(qcs::payment::PaymentProviderListener::INVALID_PRODUCT);
    provider->initializationDone(qcs::payment::PaymentProviderListener::LOGIN_FAILED);
    EXPECT_TRUE(statuses.empty());
    // One pass delivers both waiting reports in call order: INVALID_PRODUCT as 2, then
    // LOGIN_FAILED as 6.
    pumpFrames(1);
    EXPECT_EQ(statuses, (std::vector<int>{2, 6}));

    // An optional, because an empty list is the expected result and must differ from a callback
    // that never came.
    std::optional<std::vector<std::string>> restored;
    int failures = 0;
    // Reports from inside restorePurchases(), as early as a store can, to show that restore()
    // still returns before its callback runs.
    struct Restoring : TestStoreProvider {
        using TestStoreProvider::TestStoreProvider;
        void restorePurchases() override { restoreDone({}); }
    };
    lang::Ptr<Restoring> restoring(new Restoring(catalog.get()));
    restoring->restore([&](PaymentProvider*, const std::vector<std::string>& ids) { restored = ids; },
                       [&](PaymentProvider*) { ++failures; });
    EXPECT_FALSE(restored);
    pumpFrames(1);
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->empty());
    // The failure callback given to restore() is still set after the success, so this direct
    // report reaches it.
    restoring->restoreFailed();
    pumpFrames(1);
    EXPECT_EQ(failures, 1);
}

TEST_F(PaymentProviderTest, PurchaseReportsGoToTheListenerAtOnce) {
    RecordingPurchaseListener listener;
    provider->setPurchaseListener(&listener);
    // Nothing is pumped in this test: both reports must be in the listener when the calls return.
    provider->reportFailed(product("coins"), PurchaseInfo::CANCELLED);
    provider->report(product("gems"), PurchaseInfo::PURCHASED, "store-1", {{"receipt-data", "x"}});
    ASSERT_EQ(listener.reports.size(), 2u);
    // CANCELLED has the value 2. A failure arrives with an empty purchase id and no data.
    EXPECT_EQ(listener.reports[0].status, 2);
    EXPECT_EQ(listener.reports[0].product, "coins");
    EXPECT_EQ(listener.reports[0].purchaseId, "");
    EXPECT_EQ(listener.reports[0].dataSize, 0u);
    EXPECT_EQ(listener.reports[1].purchaseId, "store-1");
    EXPECT_EQ(listener.reports[1].dataSize, 1u);
}

// Neither initialize(), restore() nor setPurchaseListener() was called, so no report has a
// receiver. The first three each log "callback not set", which gives the count of 3; the purchase
// report logs its own error under the provider's id.
TEST_F(PaymentProviderTest, MissingCallbacksAndListenerAreLoggedAndDropped) {
    testing_support::LogCapture log;
    provider->initializationDone(qcs::payment::PaymentProviderListener::INITIALIZED);
    provider->restoreDone({"a"});
    provider->restoreFailed();
    provider->reportPurchased(product("coins"), "store-1");
    // The log is read only after pumping, so lines written at delivery are counted too.
    pumpFrames(2);
    EXPECT_EQ(log.count("callback not set"), 3);
    EXPECT_TRUE(log.contains("iOSStore", lang::log::LEVEL_ERROR, "purchase listener not set"));
}

TEST_F(PaymentProviderTest, TheBaseSupportsNoRestore) {
    bool called = false;
    // A try block, because the message is checked as well as the type; FAIL covers the case where
    // nothing is thrown.
    try {
        provider->restore([&](PaymentProvider*, const std::vector<std::string>&) { called = true; },
                          [&](PaymentProvider*) { called = true; });
        FAIL() << "no error";
    } catch (const lang::Exception& e) {
        EXPECT_STREQ(e.what(), "Restore not supported for 'iOSStore'");
    }
    EXPECT_THROW(provider->restoresAutomatically(), lang::Exception);
    EXPECT_FALSE(provider->reportsTransactionId());
    EXPECT_TRUE(provider->isEnabled());
    EXPECT_TRUE(provider->isSupported());
    // The pass after the exception shows that the refused restore() left no callback in the queue.
    pumpFrames(1);
    EXPECT_FALSE(called);
}

// The two-argument form describes a failure: it has a status and a product id, and the other ids
// stay empty.
TEST(PurchaseRecordsTest, FailureFormsAndInfoCopies) {
    qcs::payment::Purchase failure(PurchaseInfo::FAILED, "coins");
    EXPECT_EQ(failure.getProductId(), "coins");
    EXPECT_TRUE(failure.getTransactionId().empty());
    EXPECT_TRUE(failure.getReceiptId().empty());
    EXPECT_TRUE(failure.getPurchaseId().empty());
    EXPECT_TRUE(failure.getVoucherId().empty());
    // Declared outside the block so that it outlives the Purchase it is built from; the checks
    // after the block then show that it holds its own values.
    std::optional<PurchaseInfo> info;
    {
        qcs::payment::Purchase p(PurchaseInfo::PURCHASED, "coins", "t1", "r1", "s1", "v1");
        EXPECT_EQ(p.getTransactionId(), "t1");
        EXPECT_EQ(p.getVoucherId(), "v1");
        info.emplace(p);
    }
    EXPECT_EQ(info->getStatus(), PurchaseInfo::PURCHASED);
    EXPECT_EQ(info->getProductId(), "coins");
    EXPECT_EQ(info->getReceiptId(), "r1");
    // The copy is read after its source is reset, so the two must not depend on each other's
    // lifetime.
    PurchaseInfo copy = *info;
    info.reset();
    EXPECT_EQ(copy.getReceiptId(), "r1");
}

}  // namespace
