/*
 * Drives StorePaymentProvider against a simulated store and a local cloud, and checks what reaches
 * the purchase listener. A test builds a store from JSON text, initializes the provider so that
 * the catalog's products are matched with the store's descriptions, then buys, restores or
 * finishes, and turns the main loop until the answer arrives. The fixture shares one listener and
 * one app-data folder across all providers a test makes, so reports add up and store transactions
 * outlive a single store object. The last test covers the factory that hands out one provider per
 * catalog.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cloud/payment/PaymentProviderFactory.h"
#include "cloud/payment/PaymentTransaction.h"
#include "cloud/payment/StoreKitObserver.h"
#include "cloud/payment/tests/StoreTestSupport.h"
#include "engine/lang/WeakPtr.h"
#include "engine/lang/event/Events.h"
#include "engine/util/BaseN.h"
#include "testing/LogCapture.h"

namespace {

using namespace store_test;
using qcs::payment::PaymentProvider;
using qcs::payment::PaymentProviderFactory;
using qcs::payment::PaymentTransaction;
using qcs::payment::PurchaseInfo;
using qcs::payment::StorePaymentProvider;

// The fields are destroyed in reverse order of declaration, so the provider goes first and the
// catalog, store and listener it was given by pointer go after it. Keep a new field that the
// provider uses above the provider.
class StorePaymentProviderTest : public ::testing::Test {
protected:
    // The cloud must be running before its catalog products are set and before an identity is made
    // from it. No provider is made here, because each test picks its own store configuration.
    void SetUp() override {
        cloud.addService(std::make_unique<localcloud::CatalogService>());
        cloud.start();
        cloud.service<localcloud::CatalogService>().setProducts("iOSStore", catalogOfThree());
        identity = payment_test::deviceIdentity(cloud);
        catalog = std::make_unique<qcs::catalog::Catalog>(identity.get(), "");
    }
    void TearDown() override {
        // The provider is dropped before the queues are turned, so answers still on their way
        // arrive while the loop, store and listener exist but the provider does not.
        provider = nullptr;
        settle(loop);
    }

    // May be called several times in one test: each call replaces both the store and the provider.
    // The listener stays the same, so a test that counts reports across calls has to clear them in
    // between.
    void makeProvider(const std::string& configuration) {
        store = makeStore(configuration);
        provider = lang::Ptr<StorePaymentProvider>(new StorePaymentProvider(catalog.get(), store));
        provider->setPurchaseListener(&listener);
    }
    // The provider's initialization status.
    int initialize() {
        // The value -1 stands for "no answer yet" and is what the caller gets if the wait times
        // out. The wait uses EXPECT because gtest's ASSERT macros cannot be used in a function
        // that returns a value.
        int status = -1;
        provider->initialize(identity.get(), [&](PaymentProvider*, PaymentProvider::Status s) { status = s; });
        EXPECT_TRUE(pump(loop, [&] { return status != -1; }));
        return status;
    }
    std::vector<std::string> productIds() {
        std::vector<std::string> ids;
        for (const auto& p : provider->getProducts()) ids.push_back(p.getId());
        return ids;
    }
    // A purchase transaction of the provider's product, as the queue makes it.
    lang::Ptr<PaymentTransaction> transactionOf(const std::string& productId) {
        for (const auto& p : provider->getProducts())
            if (p.getId() == productId)
                return lang::Ptr<PaymentTransaction>(new PaymentTransaction(nullptr, "iOSStore", p));
        // Initialization drops products the store did not describe from the provider's list. This
        // fallback still makes a transaction for such an id, which the test of an undescribed
        // product needs.
        return lang::Ptr<PaymentTransaction>(
            new PaymentTransaction(nullptr, "iOSStore", payment_test::product(productId)));
    }
    // Keeps the order in which the store lists its transactions; tests compare by position.
    std::vector<std::string> storeTransactionIds() {
        std::vector<std::string> ids;
        for (const auto& t : store->getTransactions()) ids.push_back(t->identifier);
        return ids;
    }

    cloud_test::AppDataFolder appData;
    framework::MainLoop loop;
    localcloud::LocalCloud cloud;
    lang::Ptr<localcloud::TestIdentity> identity;
    std::unique_ptr<qcs::catalog::Catalog> catalog;
    lang::Ptr<pf::SimStore> store;
    RecordingPurchaseListener listener;
    lang::Ptr<StorePaymentProvider> provider;
};

TEST_F(StorePaymentProviderTest, TheStoreDescribesTwoOfThreeProducts) {
    // The capture has to exist before the provider is made and initialized, or it would miss the
    // message about the missing product.
    testing_support::LogCapture log;
    makeProvider(storeConfiguration());
    EXPECT_TRUE(provider->isCatalogLoading());
    EXPECT_EQ(initialize(), 0);
    EXPECT_FALSE(provider->isCatalogLoading());
    // The catalog lists coins100, noads and gems, but the default store configuration has only the
    // first two, so gems is removed and the order of the others is kept.
    EXPECT_EQ(productIds(), (std::vector<std::string>{"coins100", "noads"}));
    const auto& coins = provider->getProducts().at(0);
    EXPECT_EQ(coins.getName(), "100 coins");
    // This is the store's own price text. The catalog's reference price for the same product is
    // the plain number 0.99.
    EXPECT_EQ(coins.getPrice(), "0,99 €");
    EXPECT_EQ(coins.getDescription(), "A bag of coins");
    // The message names the product by its id in the store, app.tessel.gems, and not by its
    // catalog id, gems.
    EXPECT_TRUE(log.contains("StoreKitDelegate", 2, "(app.tessel.gems)"));
    EXPECT_NE(provider->findStoreProduct("noads"), nullptr);
    EXPECT_EQ(provider->findStoreProduct("gems"), nullptr);
}

TEST_F(StorePaymentProviderTest, AProductTheStoreCannotDescribeFailsTheInitialization) {
    // Each product lacks one text the player must see.
    const std::vector<std::string> broken = {
        R"(, {"id": "app.tessel.gems", "title": "Gems", "price": 4.99})",
        R"(, {"id": "app.tessel.gems", "description": "Shiny", "price": 4.99})",
        R"(, {"id": "app.tessel.gems", "title": "Gems", "description": "Shiny"})",
    };
    // In turn the gems entry lacks its description, its title and its price. The two other
    // products are complete each time, yet one bad entry fails the whole initialization with
    // INVALID_PRODUCT.
    for (const std::string& extra : broken) {
        testing_support::LogCapture log;
        // A fresh store and provider for each case, so that no loading state is carried over from
        // the case before.
        makeProvider(storeConfiguration(extra, R"(, "restorable": [])"));
        EXPECT_EQ(initialize(), qcs::payment::PaymentProviderListener::INVALID_PRODUCT) << extra;
        EXPECT_EQ(provider->getProducts().size(), 3u) << "nothing assigned";
        EXPECT_TRUE(log.contains("iOSStore", 2, "Received a corrupt product from StoreKit"));
        // The answer has been handled: a deferred update is not dropped.
        EXPECT_FALSE(provider->isCatalogLoading());
    }
}

TEST_F(StorePaymentProviderTest, AFailedProductsRequestReportsAFailedInitialization) {
    makeProvider(storeConfiguration("", R"(, "productsRequestError": "no network")"));
    EXPECT_EQ(initialize(), qcs::payment::PaymentProviderListener::CATALOG_FAILED);
    EXPECT_FALSE(provider->isCatalogLoading());
    // The catalog had already answered with its three products when the store's request failed.
    // The store would have described only two, so a count of three shows that its list was not
    // applied.
    EXPECT_EQ(provider->getProducts().size(), 3u);
}

TEST_F(StorePaymentProviderTest, APurchasedPaymentReportsItsReceiptAndPostsPurchaseCompleted) {
    makeProvider(storeConfiguration());
    ASSERT_EQ(initialize(), 0);
    std::vector<std::string> completed;
    std::vector<char> completedReceipt;
    // The event passes plain values, so the lambda copies them into locals that are compared after
    // the wait.
    auto link = lang::event::listen(StorePaymentProvider::purchaseCompleted(),
                                    [&](std::string price, std::string currency, int state,
                                        std::vector<char> receipt, std::string id) {
                                        completed = {price, currency, std::to_string(state), id};
                                        completedReceipt = receipt;
                                    });
    auto t = transactionOf("coins100");
    // The empty string comes back at once and is not the outcome. The outcome arrives later
    // through the purchase listener.
    EXPECT_EQ(provider->purchase(t.get()), "");
    // Waits for both the listener's report and the event, so the test does not depend on which of
    // them comes first.
    ASSERT_TRUE(pump(loop, [&] { return !listener.reports.empty() && !completed.empty(); }));

    ASSERT_EQ(listener.reports.size(), 1u);
    const Report& r = listener.reports[0];
    EXPECT_EQ(r.status, PurchaseInfo::PURCHASED);
    EXPECT_EQ(r.productId, "coins100");
    ASSERT_EQ(storeTransactionIds().size(), 1u);
    // The purchase id is the store's transaction identifier, which finishTransaction later uses to
    // find the transaction again.
    EXPECT_EQ(r.purchaseId, storeTransactionIds()[0]);
    // The receipt's own bytes, base64: the broker reads the store's receipt.
    const std::string receipt = util::Base64::decode(r.data.at("receipt-data"));
    util::JSON parsed;
    parsed.parse(receipt);
    EXPECT_EQ(parsed.getString("store"), "sim");
    EXPECT_EQ(parsed.getString("transaction"), r.purchaseId);
    // The price is the number written with six decimals, 0.99 becoming "0.990000", and not the
    // localized text shown to the player.
    EXPECT_EQ(completed, (std::vector<std::string>{"0.990000", "USD", "1", r.purchaseId}));
    // The event carries the raw receipt bytes while the listener's data carries them in base64, so
    // the two match only after decoding.
    EXPECT_EQ(std::string(completedReceipt.begin(), completedReceipt.end()), receipt);
    // Unfinished until the queue says so.
    EXPECT_EQ(provider->getStore()->getTransactions().size(), 1u);
}

TEST_F(StorePaymentProviderTest, ReceiptDataKeepsEveryByte) {
    pf::SimTransaction t;
    // The explicit length matters because the first byte is zero: without it the string would end
    // there and the test would compare two empty strings. The bytes are also not valid UTF-8, so
    // treating the receipt as text would change them.
    const std::string bytes("\x00\xff\xc3\x28\x80 receipt", 12);
    t.receipt.assign(bytes.begin(), bytes.end());
    EXPECT_EQ(util::Base64::decode(StorePaymentProvider::receiptData(t)), bytes);
}

// Cancelled and failed payments carry no receipt and have nothing to confirm, so the store's list
// is already empty when the report is checked, with no call to finishTransaction from the test.
TEST_F(StorePaymentProviderTest, FailedPaymentsReportTheirStatusAndAreFinishedAtOnce) {
    struct Case {
        const char* outcome;
        int status;
    };
    // Error code 0 is among the cases because a failed outcome has to be reported as FAILED
    // whatever its code, even one that could be read as "no error".
    const std::vector<Case> cases = {
        {R"("outcome": "cancelled")", PurchaseInfo::CANCELLED},
        {R"("outcome": "failed", "error": 5)", PurchaseInfo::FAILED},
        {R"("outcome": "failed", "error": 0)", PurchaseInfo::FAILED},
    };
    for (const Case& c : cases) {
        // The listener is shared by all cases; without this the wait below would end at once on
        // the report of the previous case.
        listener.reports.clear();
        // The gems object is left open after its price so that the case's outcome can be spliced
        // in, and the "}" then closes it.
        makeProvider(storeConfiguration(std::string(R"(, {"id": "app.tessel.gems", "title": "Gems",
            "description": "Shiny", "price": 4.99, )") + c.outcome + "}"));
        ASSERT_EQ(initialize(), 0);
        auto t = transactionOf("gems");
        provider->purchase(t.get());
        ASSERT_TRUE(pump(loop, [&] { return !listener.reports.empty(); })) << c.outcome;
        EXPECT_EQ(listener.reports[0].status, c.status) << c.outcome;
        EXPECT_EQ(listener.reports[0].productId, "gems");
        EXPECT_TRUE(listener.reports[0].data.empty());
        EXPECT_TRUE(store->getTransactions().empty()) << c.outcome;
    }
}

TEST_F(StorePaymentProviderTest, AProductTheStoreDidNotDescribeFailsAtOnce) {
    makeProvider(storeConfiguration());
    ASSERT_EQ(initialize(), 0);
    auto t = transactionOf("gems");
    provider->purchase(t.get());
    // There is no pump between the purchase and this check: the failure has to be reported from
    // within purchase itself. With no store transaction behind it, the purchase id is empty.
    ASSERT_EQ(listener.reports.size(), 1u);
    EXPECT_EQ(listener.reports[0].status, PurchaseInfo::FAILED);
    EXPECT_EQ(listener.reports[0].purchaseId, "");
    // Gives a payment that had been queued by mistake the time to show up in the store.
    settle(loop);
    EXPECT_TRUE(store->getTransactions().empty());
}

TEST_F(StorePaymentProviderTest, ADeferredPaymentWaitsForApprovalAndThenCarriesAReceipt) {
    RecordingAnalytics analytics;
    makeProvider(storeConfiguration(R"(, {"id": "app.tessel.gems", "title": "Gems", "description": "Shiny",
        "price": 4.99, "outcome": "deferred"})"));
    ASSERT_EQ(initialize(), 0);
    auto t = transactionOf("gems");
    provider->purchase(t.get());
    ASSERT_TRUE(pump(loop, [&] { return !listener.reports.empty(); }));
    // A copy, not a reference: the approval adds a second report, and growing the vector may move
    // its elements and leave a reference dangling.
    const Report deferred = listener.reports[0];
    EXPECT_EQ(deferred.status, PurchaseInfo::PENDING);
    EXPECT_TRUE(deferred.data.empty());
    EXPECT_FALSE(deferred.purchaseId.empty());
    // Later updates of the deferred purchase find its transaction.
    EXPECT_EQ(t->getPurchaseId(), deferred.purchaseId);
    auto events = analytics.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "fs_purchase_approval_sent");
    EXPECT_EQ(events[0].parameters, (std::map<std::string, std::string>{{"product_id", "app.tessel.gems"}}));

    // Approves the payment by the store's identifier. The same transaction then moves from PENDING
    // to PURCHASED, so the second report has the same purchase id and now a receipt.
    ASSERT_TRUE(store->resolveDeferred(deferred.purchaseId, true));
    ASSERT_TRUE(pump(loop, [&] { return listener.reports.size() == 2; }));
    EXPECT_EQ(listener.reports[1].status, PurchaseInfo::PURCHASED);
    EXPECT_EQ(listener.reports[1].purchaseId, deferred.purchaseId);
    EXPECT_FALSE(listener.reports[1].data.at("receipt-data").empty());
    // Still one event: the approval itself does not send another.
    EXPECT_EQ(analytics.events().size(), 1u);
}

TEST_F(StorePaymentProviderTest, ATransactionDroppedBeforeTheStoreAnswersIsNotTouched) {
    makeProvider(storeConfiguration(R"(, {"id": "app.tessel.gems", "title": "Gems", "description": "Shiny",
        "price": 4.99, "outcome": "deferred"})"));
    ASSERT_EQ(initialize(), 0);
    auto t = transactionOf("gems");
    provider->purchase(t.get());
    // purchase was given a plain pointer, and the test lets go of its reference while the answer
    // is still outstanding. The provider must report PENDING all the same, without relying on that
    // pointer.
    t = nullptr;  // the queue let it go
    ASSERT_TRUE(pump(loop, [&] { return !listener.reports.empty(); }));
    EXPECT_EQ(listener.reports[0].status, PurchaseInfo::PENDING);
}

TEST_F(StorePaymentProviderTest, ADeferredUpdateWhileTheCatalogLoadsIsIgnored) {
    // An earlier run left a deferred payment; this run's observer sees it
    // before the products are described.
    makeProvider(storeConfiguration(R"(, {"id": "app.tessel.gems", "title": "Gems", "description": "Shiny",
        "price": 4.99, "outcome": "deferred"})"));
    // The payment goes straight to the store, past the provider, and the loop is turned before
    // initialize, so the update arrives while isCatalogLoading still holds.
    store->addPayment("app.tessel.gems", 1);
    settle(loop);
    ASSERT_EQ(initialize(), 0);
    // Another round after initialization shows that the ignored update is not delivered late. A
    // purchase that was already completed is treated differently and is reported at the next
    // start.
    settle(loop);
    EXPECT_TRUE(listener.reports.empty());
}

TEST_F(StorePaymentProviderTest, FinishingATransactionFinishesThatOneOnly) {
    testing_support::LogCapture log;
    makeProvider(storeConfiguration());
    ASSERT_EQ(initialize(), 0);
    // The first and third are the same product, so a product id would not be enough to tell their
    // transactions apart; the purchase id is what identifies one.
    auto first = transactionOf("coins100");
    auto second = transactionOf("noads");
    auto third = transactionOf("coins100");
    provider->purchase(first.get());
    provider->purchase(second.get());
    provider->purchase(third.get());
    ASSERT_TRUE(pump(loop, [&] { return listener.reports.size() == 3; }));
    const std::vector<std::string> ids = storeTransactionIds();
    ASSERT_EQ(ids.size(), 3u);

    // The link from transaction to store is this id. With store ids a, b and c for the three
    // purchases, the second report carries b, and finishing it leaves a and c.
    second->setPurchaseId(listener.reports[1].purchaseId);
    provider->finishTransaction(second.get());
    EXPECT_EQ(storeTransactionIds(), (std::vector<std::string>{ids[0], ids[2]}));
    // An id the store does not hold, or none at all: nothing is finished.
    first->setPurchaseId("no-such-transaction");
    provider->finishTransaction(first.get());
    first->setPurchaseId("");
    provider->finishTransaction(first.get());
    EXPECT_EQ(storeTransactionIds(), (std::vector<std::string>{ids[0], ids[2]}));
    EXPECT_TRUE(log.contains("finishTransaction: lost transaction"));
}

TEST_F(StorePaymentProviderTest, AnUpdateForAProductNotSoldHereIsLeftUnfinished) {
    // The store can describe this product, but it is not among the three of the catalog, so the
    // provider has no product to report it under.
    makeProvider(storeConfiguration(R"(, {"id": "app.tessel.other", "title": "Other", "description": "Else",
        "price": 1})"));
    ASSERT_EQ(initialize(), 0);
    store->addPayment("app.tessel.other", 1);
    settle(loop);
    EXPECT_TRUE(listener.reports.empty());
    // The transaction stays in the store's list, since finishing it would lose a payment that
    // nobody was told about.
    EXPECT_EQ(store->getTransactions().size(), 1u);
}

TEST_F(StorePaymentProviderTest, TransactionsLeftByAnEarlierRunAreReportedAtStart) {
    {
        makeProvider(storeConfiguration());
        ASSERT_EQ(initialize(), 0);
        auto t = transactionOf("coins100");
        provider->purchase(t.get());
        ASSERT_TRUE(pump(loop, [&] { return listener.reports.size() == 1; }));
    }
    // Copied out before the reports are cleared, to be compared with what the second run reports.
    const std::string id = listener.reports[0].purchaseId;
    listener.reports.clear();
    // makeProvider builds the new store before it replaces the provider, so the old provider is
    // dropped here first and does not overlap with the new store.
    provider = nullptr;
    makeProvider(storeConfiguration());  // a new store over the same app-data folder
    ASSERT_EQ(initialize(), 0);
    ASSERT_TRUE(pump(loop, [&] { return !listener.reports.empty(); }));
    EXPECT_EQ(listener.reports[0].status, PurchaseInfo::PURCHASED);
    EXPECT_EQ(listener.reports[0].purchaseId, id);
}

TEST_F(StorePaymentProviderTest, ARestoreOfTwoReportsBothAndThenTheirIds) {
    testing_support::LogCapture log;
    makeProvider(storeConfiguration("", R"(, "restorable": ["app.tessel.noads", "app.tessel.coins100"])"));
    ASSERT_EQ(initialize(), 0);
    std::vector<std::vector<std::string>> done;
    // Each callback appends to the same list, a failure as "failed", so the comparison below also
    // proves that exactly one of them ran and ran once.
    provider->restore([&](PaymentProvider*, const std::vector<std::string>& ids) { done.push_back(ids); },
                      [&](PaymentProvider*) { done.push_back({"failed"}); });
    ASSERT_TRUE(pump(loop, [&] { return !done.empty(); }));
    ASSERT_EQ(listener.reports.size(), 2u);
    std::vector<std::string> reported;
    for (const Report& r : listener.reports) {
        EXPECT_EQ(r.status, PurchaseInfo::RESTORED);
        EXPECT_FALSE(r.data.at("receipt-data").empty());
        reported.push_back(r.purchaseId);
    }
    // The ids come in the order in which the purchases were reported, not merely as the same set.
    EXPECT_EQ(done, std::vector<std::vector<std::string>>{reported});
    // The list is emptied when a restore ends, which is why a later restore starts without the
    // warning about a previous one.
    EXPECT_TRUE(provider->getRestoredPurchaseIds().empty());
    EXPECT_FALSE(log.contains("previous restore request"));
}

TEST_F(StorePaymentProviderTest, ASecondRestoreBeforeTheEndStartsOverWithAWarning) {
    testing_support::LogCapture log;
    makeProvider(storeConfiguration("", R"(, "restorable": ["app.tessel.noads"])"));
    ASSERT_EQ(initialize(), 0);
    std::vector<std::vector<std::string>> done;
    provider->restore([&](PaymentProvider*, const std::vector<std::string>& ids) { done.push_back(ids); },
                      [&](PaymentProvider*) {});
    // The first restore's purchase arrives, its end not yet.
    lang::Ptr<pf::SimTransaction> restored(new pf::SimTransaction);
    restored->identifier = "restored-1";
    restored->productIdentifier = "app.tessel.noads";
    restored->state = pf::SimTransaction::RESTORED;
    // Another observer on the same provider delivers the transaction directly, so it is never in
    // the store's own list.
    qcs::payment::StoreKitObserver observer(provider.get(), store.get());
    observer.paymentQueueUpdatedTransactions({restored});
    EXPECT_EQ(provider->getRestoredPurchaseIds(), std::vector<std::string>{"restored-1"});
    // Asks the store a second time while the first request is still running. The callbacks given
    // to restore above stay in place, so both ends are counted in done.
    provider->restorePurchases();
    EXPECT_TRUE(log.contains("iOSStore", 2, "Start restore purchases, but previous restore request is not finished yet."));
    ASSERT_TRUE(pump(loop, [&] { return done.size() == 2; }));
    // Each end lists what arrived since the list was last emptied: the
    // purchase that came before the second request is in neither.
    ASSERT_EQ(done[0].size(), 1u);
    ASSERT_EQ(done[1].size(), 1u);
    // With x and y as the ids the store makes for its two restores, the list goes from restored-1
    // to empty at the second request, then holds x until the first end and y until the second.
    EXPECT_NE(done[0][0], "restored-1");
    EXPECT_NE(done[1][0], "restored-1");
    EXPECT_NE(done[0][0], done[1][0]);
}

TEST_F(StorePaymentProviderTest, AFailedRestoreReportsFailure) {
    // One product could be restored, yet the error must win: no purchase is reported and only the
    // failure callback runs.
    makeProvider(storeConfiguration("", R"(, "restorable": ["app.tessel.noads"], "restoreError": 5)"));
    ASSERT_EQ(initialize(), 0);
    int failed = 0, done = 0;
    provider->restore([&](PaymentProvider*, const std::vector<std::string>&) { ++done; },
                      [&](PaymentProvider*) { ++failed; });
    ASSERT_TRUE(pump(loop, [&] { return failed == 1; }));
    // Keeps turning after the failure to show that no success callback follows it.
    settle(loop);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(listener.reports.empty());
}

TEST_F(StorePaymentProviderTest, IsEnabledFollowsTheDevicesPaymentSwitch) {
    makeProvider(storeConfiguration());
    // Without canMakePayments in the configuration, payments are on. No initialization is needed
    // for this answer or the ones below.
    EXPECT_TRUE(provider->isEnabled());
    makeProvider(storeConfiguration("", R"(, "canMakePayments": false)"));
    EXPECT_FALSE(provider->isEnabled());
    EXPECT_TRUE(provider->restoresAutomatically());
    // The answer is the opposite of the argument: true for false, false for true.
    EXPECT_TRUE(provider->isRestoreNeeded(false));
    EXPECT_FALSE(provider->isRestoreNeeded(true));
    EXPECT_FALSE(provider->reportsTransactionId());
    EXPECT_EQ(provider->getId(), "iOSStore");
}

TEST_F(StorePaymentProviderTest, DestroyedBeforeTheStoreAnswersHearsNothing) {
    makeProvider(storeConfiguration());
    int status = -1;
    provider->initialize(identity.get(), [&](PaymentProvider*, PaymentProvider::Status s) { status = s; });
    // The catalog answers and the products request goes out; then the
    // provider is gone before the store answers.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return provider->getProducts().size() == 3; }));
    lang::WeakPtr<StorePaymentProvider> weak(provider);
    provider = nullptr;
    settle(loop);
    // The request that is still open must not keep the provider alive, and its late answer must
    // not run the callback, so status keeps its starting value.
    EXPECT_FALSE(weak.alive());
    EXPECT_EQ(status, -1);
}

TEST(PaymentProviderFactoryTest, OneStoreProviderPerCatalog) {
    cloud_test::AppDataFolder appData;
    // The factory takes its store from this process-wide setting, so it has to be set before the
    // first factory call and is cleared at the end for the tests that follow.
    pf::SimStore::set(makeStore(storeConfiguration()));
    EXPECT_EQ(PaymentProviderFactory::getAvailableProviders(), std::vector<std::string>{"iOSStore"});
    qcs::catalog::Catalog a(nullptr, ""), b(nullptr, "");
    // An empty name selects the available provider, so this and the call by "iOSStore" give the
    // same object for the same catalog.
    lang::Ptr<PaymentProvider> first = PaymentProviderFactory::createProvider("", &a);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getId(), "iOSStore");
    EXPECT_EQ(PaymentProviderFactory::createProvider("iOSStore", &a), first);
    lang::Ptr<PaymentProvider> other = PaymentProviderFactory::createProvider("iOSStore", &b);
    EXPECT_NE(other, first);
    // A null catalog finds a provider that exists but does not create one: it succeeds here, and
    // fails further down once every provider has been released.
    EXPECT_TRUE(PaymentProviderFactory::createProvider("iOSStore", nullptr));
    EXPECT_FALSE(PaymentProviderFactory::createProvider("otherStore", &a));
    EXPECT_FALSE(PaymentProviderFactory::createProvider("otherStore", nullptr));

    PaymentProviderFactory::releaseProvider(first.get());
    // The test still holds the first provider, so its address cannot be reused, and a different
    // pointer really means a new object.
    lang::Ptr<PaymentProvider> again = PaymentProviderFactory::createProvider("", &a);
    EXPECT_NE(again, first);
    PaymentProviderFactory::releaseProvider(again.get());
    PaymentProviderFactory::releaseProvider(other.get());
    EXPECT_FALSE(PaymentProviderFactory::createProvider("iOSStore", nullptr));
    pf::SimStore::set(nullptr);
}

}  // namespace
