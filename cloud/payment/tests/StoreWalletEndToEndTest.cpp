/*
 * Runs purchases through the whole payment stack, from the simulated store through provider and
 * queue to the broker in the local cloud, and on to the wallet. The provider reports to the queue,
 * which has the purchase handler confirm the receipt with the broker and closes the transaction,
 * and closing it finishes the store's transaction. The tests check both ends: what the queue's
 * listener heard, and what the store and the cloud services hold afterwards. The fixture's start
 * sets the parts up in the order they depend on.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cloud/payment/CloudPurchaseHandler.h"
#include "cloud/payment/PaymentBroker.h"
#include "cloud/payment/PaymentQueue.h"
#include "cloud/payment/PaymentTransactionFSM.h"
#include "cloud/payment/RecoveryRecord.h"
#include "cloud/payment/tests/StoreTestSupport.h"
#include "cloud/payment/wallet/Wallet.h"
#include "testing/cloud/CloudServices.h"
#include "testing/cloud/WalletService.h"

namespace {

using namespace store_test;
using payment_test::AccountIdentity;
using payment_test::RecordingQueueListener;
using qcs::payment::PaymentProvider;
using qcs::payment::PaymentQueue;
using qcs::payment::PurchaseInfo;
using qcs::payment::StorePaymentProvider;
using qcs::wallet::Wallet;

// Used to pick the purchase requests out of the cloud's journal, so that tests can count what was
// really sent.
const char* const PURCHASE_ROUTE = "/wallet/3.0/paymentBroker/purchase";

// The payment stack over the local store and the local cloud: catalog,
// store provider, broker, purchase handler, queue and wallet, for one
// account.
class StoreWalletEndToEndTest : public ::testing::Test {
protected:
    // The services are added before the cloud starts, and the account is made from the running
    // cloud. Catalog, broker and handler are then built on one another through plain pointers, so
    // the account must outlive them all.
    void SetUp() override {
        localcloud::addCloudServices(cloud);
        cloud.start();
        cloud.service<localcloud::CatalogService>().setProducts("iOSStore", catalogOfThree());
        account = lang::Ptr<AccountIdentity>(new AccountIdentity(cloud, "account1"));
        catalog = std::make_unique<qcs::catalog::Catalog>(account.get(), "");
        broker = lang::Ptr<qcs::payment::PaymentBroker>(new qcs::payment::PaymentBroker(account.get()));
        handler = lang::Ptr<qcs::payment::CloudPurchaseHandler>(new qcs::payment::CloudPurchaseHandler(broker.get()));
    }
    void TearDown() override {
        // The queue is closed and released before the provider it works with. The check is for a
        // test that ends before start has made a queue.
        if (queue) queue->close();
        queue = nullptr;
        provider = nullptr;
        settle(loop);
    }

    // Starts as the payment object does: catalog and store, then the queue.
    int start(const std::string& storeConfig) {
        store = makeStore(storeConfig);
        provider = lang::Ptr<StorePaymentProvider>(new StorePaymentProvider(catalog.get(), store));
        queue = lang::Ptr<PaymentQueue>(new PaymentQueue(&listener, provider.get(), handler.get()));
        // Recorded transactions are loaded before the queue becomes the purchase listener and
        // before the store is asked, so a purchase the store reports at startup meets a queue that
        // already knows them.
        queue->loadTransactions();
        provider->setPurchaseListener(queue.get());
        int status = -1;
        provider->initialize(account.get(), [&](PaymentProvider*, PaymentProvider::Status s) { status = s; });
        EXPECT_TRUE(pump(loop, [&] { return status != -1; }));
        // After a failed initialization the queue is not resumed, and waiting for it to become
        // ready would only run into the timeout.
        if (status != 0) return status;
        queue->resume();
        EXPECT_TRUE(pump(loop, [&] { return !listener.ready.empty(); }));
        return status;
    }
    // Throws for an id that the provider does not list, which ends the test there. Gems is listed
    // only if the store configuration describes it.
    const qcs::catalog::Product& product(const std::string& id) {
        for (const auto& p : provider->getProducts())
            if (p.getId() == id) return p;
        throw std::runtime_error("no product " + id);
    }
    std::vector<std::string> storeTransactionIds() {
        std::vector<std::string> ids;
        for (const auto& t : store->getTransactions()) ids.push_back(t->identifier);
        return ids;
    }
    // A record that was never written loads as null, one whose entries were all removed as an
    // empty object; both mean that nothing is left to recover.
    bool recordEmpty() {
        util::JSON record = qcs::payment::RecoveryRecord::load();
        return record.isNull() || record.getObject().empty();
    }

    cloud_test::AppDataFolder appData;
    framework::MainLoop loop;
    localcloud::LocalCloud cloud;
    lang::Ptr<AccountIdentity> account;
    std::unique_ptr<qcs::catalog::Catalog> catalog;
    lang::Ptr<qcs::payment::PaymentBroker> broker;
    lang::Ptr<qcs::payment::CloudPurchaseHandler> handler;
    lang::Ptr<pf::SimStore> store;
    lang::Ptr<StorePaymentProvider> provider;
    RecordingQueueListener listener;
    lang::Ptr<PaymentQueue> queue;
};

TEST_F(StoreWalletEndToEndTest, ACatalogOfThreeWithOneUnknownGivesTwoProducts) {
    EXPECT_EQ(start(storeConfiguration()), 0);
    ASSERT_EQ(provider->getProducts().size(), 2u);
    EXPECT_EQ(provider->getProducts()[0].getId(), "coins100");
    EXPECT_EQ(provider->getProducts()[1].getId(), "noads");
    // Exactly one ready report, and it says true.
    EXPECT_EQ(listener.ready, std::vector<bool>{true});
}

TEST_F(StoreWalletEndToEndTest, ABuyIsConfirmedByTheBrokerAndFinishesThatStoreTransactionOnly) {
    // An earlier run left a deferred payment in the store's queue.
    const std::string deferredConfig = storeConfiguration(R"(, {"id": "app.tessel.gems", "title": "Gems",
        "description": "Shiny", "price": 4.99, "outcome": "deferred"})");
    {
        // The earlier store lives only in this block. Its payment reaches the next store through
        // the shared app-data folder, which is why start finds one transaction before anything is
        // bought.
        lang::Ptr<pf::SimStore> earlier = makeStore(deferredConfig);
        earlier->addPayment("app.tessel.gems", 1);
    }
    ASSERT_EQ(start(deferredConfig), 0);
    ASSERT_EQ(storeTransactionIds().size(), 1u);
    const std::string deferred = storeTransactionIds()[0];

    queue->purchase(provider.get(), product("coins100"));
    // The leftover deferred payment must not enter the queue, or this wait would not end: it needs
    // the queue to be completely empty.
    ASSERT_TRUE(pump(loop, [&] { return queue->getTransactions().empty(); }));

    // The store's receipt reached the broker, which paid one voucher.
    auto sent = cloud.journal(PURCHASE_ROUTE);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json["productToken"], "token-coins100");
    EXPECT_EQ(sent[0].json["provider"], "iOSStore");
    EXPECT_TRUE(sent[0].json["providerReceipt"].contains("receipt-data"));
    // This is the service in the cloud and hides the fixture's broker of the same name, which is
    // the client side.
    auto& broker = cloud.service<localcloud::PaymentBrokerService>();
    ASSERT_EQ(broker.vouchers().size(), 1u);
    ASSERT_EQ(broker.receipts().size(), 1u);
    EXPECT_EQ(broker.receipts()[0].status, "Purchased");
    ASSERT_FALSE(listener.updates.empty());
    EXPECT_EQ(listener.updates.back().getStatus(), PurchaseInfo::PURCHASED);
    // Ties the two ends together: the voucher the queue reported is the one the service issued.
    EXPECT_EQ(listener.updates.back().getVoucherId(), broker.vouchers()[0].id);
    // Closed: the bought transaction is finished, the deferred one is not.
    EXPECT_EQ(storeTransactionIds(), std::vector<std::string>{deferred});
    EXPECT_TRUE(recordEmpty());

    // The wallet lists the voucher and consumes it.
    Wallet wallet(account.get(), "iOSStore");
    std::vector<qcs::wallet::Voucher> vouchers;
    bool fetched = false;
    // Both callbacks set fetched, so an error ends the wait at once and then shows up as a missing
    // voucher instead of a timeout.
    wallet.fetch(
        [&](const std::vector<qcs::wallet::Balance>&, const std::vector<qcs::wallet::Voucher>& v) {
            vouchers = v;
            fetched = true;
        },
        [&](int, const std::string&) { fetched = true; });
    ASSERT_TRUE(pump(loop, [&] { return fetched; }));
    ASSERT_EQ(vouchers.size(), 1u);
    EXPECT_EQ(vouchers[0].getId(), broker.vouchers()[0].id);
    EXPECT_EQ(vouchers[0].getProductId(), "coins100");
    EXPECT_EQ(vouchers[0].getSourceType(), qcs::wallet::Voucher::PURCHASE);
    // The id is noted as pending before the request and removed after the answer, so a consume
    // that is cut short would still be on record.
    Wallet::addPendingConsume(vouchers[0].getId());
    std::string consumedId;
    // A failure also fills consumedId, with a prefix, so the wait ends and the comparison prints
    // what went wrong.
    wallet.consume(
        vouchers[0].getId(), [&](const std::string& id, const std::vector<qcs::wallet::Voucher>&) { consumedId = id; },
        [&](int, const std::string& id) { consumedId = "failed " + id; });
    ASSERT_TRUE(pump(loop, [&] { return !consumedId.empty(); }));
    EXPECT_EQ(consumedId, vouchers[0].getId());
    Wallet::removePendingConsume(consumedId);
    EXPECT_TRUE(Wallet::getPendingConsumes().empty());
    // Asks the service itself, since the wallet's callback only tells what the client was told.
    EXPECT_TRUE(cloud.service<localcloud::WalletService>().vouchers().at(0).consumed);
}

TEST_F(StoreWalletEndToEndTest, ADeferredBuyReportsPendingAndTheApprovalIsConfirmedLater) {
    RecordingAnalytics analytics;
    ASSERT_EQ(start(storeConfiguration(R"(, {"id": "app.tessel.gems", "title": "Gems", "description": "Shiny",
        "price": 4.99, "outcome": "deferred"})")),
              0);
    queue->purchase(provider.get(), product("gems"));
    ASSERT_TRUE(pump(loop, [&] {
        // The emptiness check has to come first, because back() on an empty vector is undefined.
        return !listener.updates.empty() && listener.updates.back().getStatus() == PurchaseInfo::PENDING;
    }));
    bool sentEvent = false;
    // Other events may be present, so the test searches rather than counts. The name is compared
    // first, so at() is not called on an event of another name, where a missing product_id would
    // throw.
    for (const auto& e : analytics.events())
        sentEvent = sentEvent || (e.name == "fs_purchase_approval_sent" &&
                                  e.parameters.at("product_id") == "app.tessel.gems");
    EXPECT_TRUE(sentEvent);
    // A pending purchase stays open in the queue and already carries the store's identifier, which
    // the approval below needs.
    ASSERT_EQ(queue->getTransactions().size(), 1u);
    const std::string storeId = queue->getTransactions()[0]->getPurchaseId();
    EXPECT_EQ(storeTransactionIds(), std::vector<std::string>{storeId});

    ASSERT_TRUE(store->resolveDeferred(storeId, true));
    // The approval has to travel the full way, from store to broker and back, before the queue is
    // empty, so one voucher and an empty store can be checked right after.
    ASSERT_TRUE(pump(loop, [&] { return queue->getTransactions().empty(); }));
    EXPECT_EQ(listener.updates.back().getStatus(), PurchaseInfo::PURCHASED);
    EXPECT_TRUE(store->getTransactions().empty());
    EXPECT_EQ(cloud.service<localcloud::PaymentBrokerService>().vouchers().size(), 1u);
}

TEST_F(StoreWalletEndToEndTest, ARestoreOfTwoReportsBothThenTheDoneReportWithBothIds) {
    ASSERT_EQ(start(storeConfiguration("", R"(, "restorable": ["app.tessel.coins100", "app.tessel.noads"])")), 0);
    std::vector<std::string> doneIds;
    bool done = false;
    provider->restore(
        [&](PaymentProvider*, const std::vector<std::string>& ids) {
            doneIds = ids;
            done = true;
        },
        [&](PaymentProvider*) { done = true; });
    // Both conditions are needed: the provider's done report does not wait for the broker, so the
    // queue may still hold purchases that are being confirmed.
    ASSERT_TRUE(pump(loop, [&] { return done && queue->getTransactions().empty(); }));
    std::vector<std::string> restored;
    for (const auto& u : listener.updates)
        if (u.getStatus() == PurchaseInfo::RESTORED) restored.push_back(u.getPurchaseId());
    // Each restored purchase is reported (and confirmed by the broker).
    std::vector<std::string> unique = restored;
    // One purchase can give several RESTORED updates. std::unique removes only neighbouring
    // duplicates, so the list is sorted first: b, a, b becomes a, b, b and then a, b. The done ids
    // are sorted as well, since only the set matters here.
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    std::sort(doneIds.begin(), doneIds.end());
    EXPECT_EQ(unique, doneIds);
    EXPECT_EQ(doneIds.size(), 2u);
    // One request for each restored purchase, however many updates the listener received for it.
    EXPECT_EQ(cloud.journal(PURCHASE_ROUTE).size(), 2u);
    EXPECT_TRUE(store->getTransactions().empty());
}

}  // namespace
