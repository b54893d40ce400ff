/*
 * Exercises pf::Commerce and the simulated store behind it, pf::SimStore, from a JSON
 * configuration to the events a game receives. Requests, payments and restores are only queued by
 * their calls; the results come when the main loop turns and reach the listener as an identifier,
 * a status and an error. A transaction leaves the store's queue once the listener has taken it
 * without throwing, and the queue is kept in SimStore.json in the app data folder, so a new store
 * on the same folder acts as the next run. The later tests watch the store directly through an
 * observer, and the last one covers price texts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "engine/framework/linux/MainLoop.h"
#include "engine/pf/Commerce.h"
#include "engine/pf/ScriptedAlertPresenter.h"
#include "engine/pf/SimStore.h"
#include "engine/pf/tests/PlatformTestSupport.h"

namespace {

using pftest::PlatformTest;

// The "outcome" of a product decides how its payment ends; without one the purchase succeeds.
// "noads" is marked as not consumable and so can be restored, while "coins" cannot. "oldlevel" is
// restorable without being a product or having been bought in these tests.
const char* kProducts = R"({"products": [
    {"id": "coins", "title": "100 coins", "description": "A bag of coins", "price": 0.99, "priceText": "$0.99",
     "priceLocale": "en_US"},
    {"id": "noads", "title": "No ads", "description": "Forever", "price": 2.99, "consumable": false},
    {"id": "gems", "title": "Gems", "outcome": "cancelled"},
    {"id": "broken", "title": "Broken", "outcome": "failed", "error": 0, "errorMessage": "The store is closed"},
    {"id": "strict", "title": "Strict", "outcome": "failed", "error": 4}],
    "restorable": ["oldlevel"]})";

// Writes each event as "identifier status error". Events about a whole request have no identifier
// and so begin with a blank: " 1 0" is a success, " 2 5" a failure with error 5.
class RecordingCommerceListener : public pf::CommerceListener {
public:
    void onCommerceEvent(const std::string& id, int status, int error) override {
        events.push_back(id + " " + std::to_string(status) + " " + std::to_string(error));
        // The event is recorded before the throw and the flag is cleared first, so a test sees the
        // failed delivery and the next one goes through.
        if (throwOnce) {
            throwOnce = false;
            throw std::runtime_error("delivery failed");
        }
    }
    std::vector<std::string> events;
    bool throwOnce = false;
};

class CommerceTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        loop.useManualClock(1000);
        alerts = new pf::ScriptedAlertPresenter;
        pf::AlertPresenter::set(alerts);
        configure();
    }
    // Replaces the current store with a new object that shares no memory with the old one. What a
    // test still finds after nextRun() therefore came from the state file.
    void configure() {
        lang::Ptr<pf::SimStore> store(new pf::SimStore);
        store->configure(util::JSON().parse(kProducts));
        pf::SimStore::set(store);
    }
    // A new process on the same folders.
    void nextRun() { configure(); }

    framework::MainLoop loop;
    lang::Ptr<pf::ScriptedAlertPresenter> alerts;
    // Each Commerce gets a raw pointer to this listener; as a member of the fixture it outlives
    // the Commerce objects, which are locals of the tests.
    RecordingCommerceListener listener;
};

TEST_F(CommerceTest, AnInvalidIdentifierFailsTheResponseButListsTheValidProducts) {
    lang::Ptr<pf::Commerce> commerce(new pf::Commerce(&listener));
    commerce->requestProducts({"coins", "nosuch", "noads"});
    loop.turn(false);
    // One unknown identifier among three turns the whole response into a failure, reported once
    // and without an identifier. The two known products are still listed, so a game must not take
    // the failure to mean an empty list.
    EXPECT_EQ(listener.events, (std::vector<std::string>{" 2 5"}));
    const auto& items = commerce->getItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->productIdentifier, "coins");
    EXPECT_EQ(items[0]->type, 1);
    EXPECT_EQ(items[0]->title, "100 coins");
    EXPECT_EQ(items[0]->description, "A bag of coins");
    EXPECT_EQ(items[0]->price, "$0.99");
    // "noads" has neither a price text nor a locale, so the bare number is shown.
    EXPECT_EQ(items[1]->price, "2.99");
    commerce->requestProducts({"coins"});
    loop.turn(false);
    EXPECT_EQ(listener.events.back(), " 1 0");
    EXPECT_EQ(commerce->getItems().size(), 1u);  // replaced by the new response
}

TEST_F(CommerceTest, ACancelledPaymentReportsCancelledAndShowsNoAlert) {
    lang::Ptr<pf::Commerce> commerce(new pf::Commerce(&listener));
    // No products are requested first: a payment needs only the identifier.
    commerce->purchase("gems");
    loop.turn(false);
    // Cancelling is reported as a failure, status 2, with an error of its own, 2, by which the
    // listener can tell it from a real fault.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"gems 2 2"}));
    EXPECT_TRUE(alerts->shown.empty());
    EXPECT_TRUE(pf::SimStore::get()->getTransactions().empty());  // finished
}

TEST_F(CommerceTest, OtherFailuresShowTheErrorAndMapTheCode) {
    lang::Ptr<pf::Commerce> commerce(new pf::Commerce(&listener));
    commerce->purchase("broken");
    commerce->purchase("strict");
    loop.turn(false);
    loop.turn(false);
    // The store's error 0 arrives as 6 while 4 stays 4, so the listener's codes are not simply the
    // store's.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"broken 2 6", "strict 2 4"}));
    ASSERT_EQ(alerts->shown.size(), 2u);
    // The configured errorMessage becomes the title of the alert and the message stays empty.
    // "strict" has no message of its own and gets a text that fits error 4.
    EXPECT_EQ(alerts->shown[0].title, "The store is closed");
    EXPECT_EQ(alerts->shown[0].message, "");
    EXPECT_EQ(alerts->shown[0].buttons, (std::vector<std::string>{"OK"}));
    EXPECT_EQ(alerts->shown[1].title, "Payments are not allowed on this device.");
}

TEST_F(CommerceTest, APurchaseSetsQuantityAndReceiptThenFinishes) {
    lang::Ptr<pf::Commerce> commerce(new pf::Commerce(&listener));
    // Quantity and receipt are written into the item of the bought product, so that item has to be
    // listed before the purchase.
    commerce->requestProducts({"coins"});
    loop.turn(false);
    commerce->purchase("coins", 3);
    loop.turn(false);
    EXPECT_EQ(listener.events.back(), "coins 1 0");
    // Refers into the current list, which the next product response replaces, so it is read before
    // any further request.
    const lang::Ptr<pf::CommerceItem>& item = commerce->getItems()[0];
    EXPECT_EQ(item->quantity, 3);
    // The receipt is kept as raw characters; here they hold JSON that names the product and the
    // quantity.
    std::string receipt(item->receipt.begin(), item->receipt.end());
    util::JSON parsed;
    parsed.parse(receipt);
    EXPECT_EQ(parsed.getString("product"), "coins");
    EXPECT_EQ(parsed.getInt("quantity"), 3);
    EXPECT_TRUE(pf::SimStore::get()->getTransactions().empty());
}

TEST_F(CommerceTest, APurchaseWhoseDeliveryFailedComesAgainAtTheNextStart) {
    {
        // The listener throws during delivery. Commerce logs it instead of letting it out of the
        // loop's turn, and leaves the transaction in the queue, since finishing it would lose a
        // purchase the player has paid for.
        listener.throwOnce = true;
        pftest::LogCapture log;
        lang::Ptr<pf::Commerce> commerce(new pf::Commerce(&listener));
        commerce->purchase("coins");
        loop.turn(false);
        EXPECT_TRUE(log.contains("stays unfinished"));
        EXPECT_EQ(pf::SimStore::get()->getTransactions().size(), 1u);
    }
    nextRun();
    listener.events.clear();
    // Creating a Commerce is enough to get the waiting purchase again; no purchase call is made in
    // this run.
    lang::Ptr<pf::Commerce> commerce(new pf::Commerce(&listener));
    loop.turn(false);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"coins 1 0"}));
    EXPECT_TRUE(pf::SimStore::get()->getTransactions().empty());
    nextRun();
    // A third run gets nothing, which shows that finishing was written to the state file and not
    // just done in memory.
    lang::Ptr<pf::Commerce> third(new pf::Commerce(&listener));
    loop.turn(false);
    EXPECT_EQ(listener.events.size(), 1u);  // finished for good
}

TEST_F(CommerceTest, ARestoreBringsBackNonConsumablesAndEndsWithSuccess) {
    lang::Ptr<pf::Commerce> commerce(new pf::Commerce(&listener));
    commerce->purchase("noads");
    commerce->purchase("coins");
    loop.turn(false);
    loop.turn(false);
    listener.events.clear();
    nextRun();
    // The first Commerce is still alive but belongs to the previous store, so the events below
    // come from this one alone.
    lang::Ptr<pf::Commerce> later(new pf::Commerce(&listener));
    later->requestProducts({"noads"});
    loop.turn(false);
    // Drops the product response, which has the same " 1 0" form as the end of a restore and would
    // blur the check below.
    listener.events.clear();
    later->restorePurchases();
    loop.turn(false);
    // "noads" comes back because it was bought, "oldlevel" because the configuration lists it, and
    // "coins" is left out although it was bought too. Status 3 marks a restored product, and the
    // event without an identifier comes last, when all have been delivered.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"noads 3 0", "oldlevel 3 0", " 1 0"}));
    EXPECT_EQ(later->getItems()[0]->quantity, 1);
    // A restore sets the item's quantity to 1 but hands over no receipt, so a game cannot expect
    // one here.
    EXPECT_TRUE(later->getItems()[0]->receipt.empty());
}

TEST_F(CommerceTest, NothingReachesACommerceObjectThatIsGone) {
    {
        // Both calls are under way when the block ends and destroys the Commerce, before the loop
        // has turned. The late results must then not be passed on through the object that is gone.
        lang::Ptr<pf::Commerce> commerce(new pf::Commerce(&listener));
        commerce->requestProducts({"coins"});
        commerce->purchase("coins");
    }
    loop.turn(false);
    EXPECT_TRUE(listener.events.empty());
    EXPECT_EQ(pf::SimStore::get()->getTransactions().size(), 1u);  // waits for the next observer
}

TEST_F(CommerceTest, StoredRecordsTheStoreCannotReadAreKeptThroughItsSaves) {
    const std::string state = appData + "/SimStore.json";
    // Two purchase records of a later version (no "state"; a receipt that is no hex) and one pending.
    testing_support::writeFile(state, R"({"pending": [{"id": "p1", "kind": "new"}],
        "purchases": [{"id": "t1", "product": "noads", "kind": "subscription"},
                      {"id": "t2", "product": "noads", "state": 1, "receipt": "not hex"}]})");
    // Starts before the new store exists, so the message is caught at whatever point the state
    // file is read.
    pftest::LogCapture log;
    nextRun();
    lang::Ptr<pf::Commerce> commerce(new pf::Commerce(&listener));
    // The purchase makes the store save its state. That save has to write back the three entries
    // it could not read, one pending and two purchases, or they would be lost to the version that
    // understands them.
    commerce->purchase("noads");
    loop.turn(false);
    EXPECT_TRUE(log.contains("3 stored store transactions could not be read"));
    util::JSON document;
    document.parse(testing_support::readFile(state));
    std::vector<std::string> ids;
    // Each identifier is tagged with its list, so an entry that was kept but moved to the other
    // list would fail the check too.
    for (const char* key : {"pending", "purchases"})
        for (const util::JSON& t : document.getArray(key)) ids.push_back(std::string(key) + " " + t.getString("id"));
    for (const char* kept : {"pending p1", "purchases t1", "purchases t2"})
        EXPECT_NE(std::find(ids.begin(), ids.end(), kept), ids.end()) << kept;
    EXPECT_EQ(document.getArray("purchases").size(), 3u);  // the two and the new one
}

TEST_F(CommerceTest, AStateFileWhoseListsAreNoListsIsSetAside) {
    const std::string state = appData + "/SimStore.json";
    // Valid JSON, but "purchases" is an object where a list belongs. The store cannot carry this
    // over entry by entry as in the test above, so the whole file is kept under another name, with
    // its text unchanged, before new state is saved.
    const std::string text = R"({"purchases": {"id": "t1"}})";
    testing_support::writeFile(state, text);
    nextRun();
    lang::Ptr<pf::Commerce> commerce(new pf::Commerce(&listener));
    commerce->purchase("noads");
    loop.turn(false);
    EXPECT_EQ(testing_support::readFile(state + ".corrupt"), text);
}

TEST_F(CommerceTest, BadConfigurationsAndStateFilesAreRefusedWithAReason) {
    lang::Ptr<pf::SimStore> store(new pf::SimStore);
    // In turn: a root that is no object, products that are no list, a product without an
    // identifier, and an outcome the store does not know.
    for (const char* bad : {R"([1])", R"({"products": 3})", R"({"products": [{"title": "no id"}]})",
                            R"({"products": [{"id": "x", "outcome": "maybe"}]})"})
        EXPECT_THROW(store->configure(util::JSON().parse(bad)), lang::Exception) << bad;
    // The bundle's configuration is handled more softly than a direct configure(): unreadable text
    // gives false and a log message, not an exception.
    testing_support::writeFile(bundle + "/SimStore.json", "{\"products\": [");
    pftest::LogCapture log;
    EXPECT_FALSE(store->configureFromBundle());
    EXPECT_TRUE(log.contains("not JSON"));

    const std::string state = appData + "/SimStore.json";
    testing_support::writeFile(state, "{\"pending\": [{\"id\"");
    lang::Ptr<pf::SimStore> fresh(new pf::SimStore);
    pf::SimStore::set(fresh);
    // No configuration and no turn of the loop are needed: by the time the Commerce exists, the
    // broken state file has been read and set aside.
    lang::Ptr<pf::Commerce> commerce(new pf::Commerce(&listener));
    EXPECT_EQ(testing_support::readFile(state + ".corrupt"), "{\"pending\": [{\"id\"");
}

}  // namespace

namespace {

// Notes each update as "identifier state", where 1 is purchased, 2 failed and 4 deferred. Unlike
// Commerce it never finishes a transaction, so all of them stay in the queue for the tests to
// inspect.
class RecordingStoreObserver : public pf::SimStoreObserver {
public:
    void paymentQueueUpdatedTransactions(const std::vector<lang::Ptr<pf::SimTransaction>>& transactions) override {
        for (const auto& t : transactions) states.push_back(t->identifier + " " + std::to_string(t->state));
    }
    void paymentQueueRestoreCompletedTransactionsFinished() override { states.push_back("restored"); }
    void paymentQueueRestoreCompletedTransactionsFailed(int error) override {
        states.push_back("restore failed " + std::to_string(error));
    }
    std::vector<std::string> states;
};

// These tests hold their store directly and never install it as the current one. The observer is
// handed over as a raw pointer, and each test that adds it removes it before the end.
class SimStoreDeferredTest : public PlatformTest {
protected:
    // A second call gives a new store on the same app data folder, which is how a test moves on to
    // the next run.
    lang::Ptr<pf::SimStore> configured(const char* configuration) {
        lang::Ptr<pf::SimStore> store(new pf::SimStore);
        store->configure(util::JSON().parse(configuration));
        return store;
    }
    framework::MainLoop loop;
    RecordingStoreObserver observer;
};

TEST_F(SimStoreDeferredTest, ADeferredPaymentWaitsAcrossRunsUntilItIsResolved) {
    const char* config = R"({"products": [{"id": "gems", "title": "Gems", "outcome": "deferred"}]})";
    std::string id;
    {
        lang::Ptr<pf::SimStore> store = configured(config);
        store->addObserver(&observer);
        store->addPayment("gems", 1);
        loop.turn(false);
        ASSERT_EQ(observer.states.size(), 1u);
        // The identifier is remembered beyond the block because it must name the same transaction
        // in the next run.
        id = store->getTransactions().at(0)->identifier;
        EXPECT_EQ(observer.states[0], id + " 4");
        // A deferred payment has no receipt yet; it gets one only when it is approved.
        EXPECT_TRUE(store->getTransactions()[0]->receipt.empty());
        EXPECT_FALSE(store->resolveDeferred("no-such-id", true));
        store->removeObserver(&observer);
    }
    observer.states.clear();
    lang::Ptr<pf::SimStore> store = configured(config);  // the next run
    store->addObserver(&observer);
    loop.turn(false);
    // The new store announces the waiting payment again in state 4 as soon as there is an
    // observer, without another addPayment.
    EXPECT_EQ(observer.states, std::vector<std::string>{id + " 4"});
    ASSERT_TRUE(store->resolveDeferred(id, true));
    EXPECT_FALSE(store->resolveDeferred(id, true));  // no longer deferred
    // Resolving only changes the transaction; the observer hears of state 1 in the next turn.
    loop.turn(false);
    EXPECT_EQ(observer.states.back(), id + " 1");
    EXPECT_FALSE(store->getTransactions().at(0)->receipt.empty());
    store->removeObserver(&observer);
}

TEST_F(SimStoreDeferredTest, ADeclinedPaymentFailsAndFailingStoresSayWhy) {
    // Although payments are switched off, addPayment below still makes a transaction: the flag is
    // only reported, and asking is up to the caller. The restoreError makes the restore fail even
    // though "restorable" has an entry.
    lang::Ptr<pf::SimStore> store = configured(R"({"products": [{"id": "gems", "outcome": "deferred"}],
        "restorable": ["gems"], "restoreError": 5, "canMakePayments": false})");
    EXPECT_FALSE(store->canMakePayments());
    store->addObserver(&observer);
    store->addPayment("gems", 1);
    loop.turn(false);
    const std::string id = store->getTransactions().at(0)->identifier;
    ASSERT_TRUE(store->resolveDeferred(id, false));
    store->restoreCompletedTransactions();
    loop.turn(false);
    // The decline and the failed restore arrive in the same turn, in the order of the calls:
    // deferred 4, failed 2, then the restore's error 5.
    EXPECT_EQ(observer.states, (std::vector<std::string>{id + " 4", id + " 2", "restore failed 5"}));
    store->removeObserver(&observer);
    EXPECT_TRUE(configured(R"({"products": []})")->canMakePayments());
}

TEST_F(SimStoreDeferredTest, ARestoredPurchaseCarriesTheReceiptOfTheOriginal) {
    lang::Ptr<pf::SimStore> store = configured(R"({"products": [{"id": "noads", "consumable": false}],
        "restorable": ["level2"]})");
    store->addObserver(&observer);
    store->addPayment("noads", 1);
    loop.turn(false);
    // A copy, so the comparison below does not depend on what the restore does to the queue.
    const std::vector<char> receipt = store->getTransactions().at(0)->receipt;
    store->restoreCompletedTransactions();
    loop.turn(false);
    const auto transactions = store->getTransactions();
    // The original purchase was never finished and stays first, followed by the restored "noads"
    // and then "level2". The last was never bought here, so it has no original receipt to repeat
    // and gets one of its own.
    ASSERT_EQ(transactions.size(), 3u);
    EXPECT_EQ(transactions[1]->state, pf::SimTransaction::RESTORED);
    EXPECT_EQ(transactions[1]->receipt, receipt);
    EXPECT_EQ(transactions[2]->state, pf::SimTransaction::RESTORED);
    EXPECT_FALSE(transactions[2]->receipt.empty());
    store->removeObserver(&observer);
}

}  // namespace

namespace {

using pftest::PlatformTest;

// A product without a price text shows its price in its locale's currency,
// as the platform's store formats it.
TEST_F(PlatformTest, APriceWithoutItsTextIsWrittenInTheCurrencyOfItsLocale) {
    // The sign stands before or after the amount as the locale has it, with a comma or a point,
    // and yen have no decimals. An unknown locale or one without a region gives the bare number.
    // The literals are split after the sign's bytes because a hex escape would otherwise swallow
    // the digits that follow it.
    struct Case {
        double price;
        const char* locale;
        const char* text;
    } cases[] = {
        {0.99, "en_US", "$0.99"},          {2.5, "en_GB", "\xC2\xA3" "2.50"}, {4.99, "de_DE", "4,99 \xE2\x82\xAC"},
        {1.09, "fr_FR", "1,09 \xE2\x82\xAC"}, {120, "ja_JP", "\xC2\xA5" "120"}, {3, "de_CH", "3,00 CHF"},
        {0.99, "xx_ZZ", "0.99"},           {0.99, "en", "0.99"},               {0.99, "", "0.99"},
    };
    for (const Case& c : cases) EXPECT_EQ(pf::SimStore::formatPrice(c.price, c.locale), c.text) << c.locale;
    // The configured products: a text of their own wins over the locale's.
    lang::Ptr<pf::SimStore> store(new pf::SimStore());
    util::JSON config;
    config.parse(R"({"products": [{"id": "a", "price": 0.99, "priceLocale": "en_US"},
                                   {"id": "b", "price": 0.99, "priceLocale": "en_US", "priceText": "99 cents"}]})");
    store->configure(config);
    // The text is already settled when the store is configured, so a reader of priceText needs no
    // formatting of its own.
    EXPECT_EQ(store->findProduct("a")->priceText, "$0.99");
    EXPECT_EQ(store->findProduct("b")->priceText, "99 cents");
}

}  // namespace
