/*
 * Drives a PaymentQueue through its transaction states, with a test store on one side and a
 * handler whose server verdicts each test gives by hand on the other. A purchase starts at the
 * provider, the store's report moves it to Confirming and into the recovery record, and a verdict
 * closes it or leaves it to be retried. State changes show as soon as a call returns, while
 * listener updates and the removal of closed transactions need a pumped frame, so the order of
 * assertions and pumpFrames matters. Queues within one test share the registry in the app data
 * folder, and a test that builds its own queue must point the provider at it before store reports
 * can arrive there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cloud/payment/PaymentQueue.h"
#include "cloud/payment/ProviderPurchase.h"
#include "cloud/payment/RecoveryRecord.h"
#include "cloud/payment/catalog/Catalog.h"
#include "cloud/payment/tests/PaymentTestSupport.h"
#include "engine/util/RegistryAccessor.h"
#include "testing/LogCapture.h"

namespace {

using namespace payment_test;
using qcs::payment::PaymentQueue;
using qcs::payment::PaymentTransaction;
using qcs::payment::PurchaseHandler;
using qcs::payment::PurchaseInfo;
using qcs::payment::RecoveryRecord;
using qcs::payment::TransactionStatus;
using testing_support::pumpFrames;
using util::JSON;
using FSM = qcs::payment::PaymentTransactionFSM;

// A purchase handler that keeps every call for the test to answer.
class RecordingHandler : public PurchaseHandler {
public:
    // What a late answer needs: the callback to run and the transaction to hand back to it, kept
    // because the test may answer many frames after the queue made the call.
    struct Call {
        std::string what;
        lang::Ptr<PaymentTransaction> transaction;
        VerdictCallback callback;
    };
    // Kept apart from calls, so answer() does not reach limit requests; a test runs these
    // callbacks itself, with just a limit and no verdict.
    void fetchAvailableLimit(const LimitCallback& callback) override { limitCallbacks.push_back(callback); }
    void verify(PaymentTransaction* t, const VerdictCallback& cb) override { calls.push_back({"verify", t, cb}); }
    void pending(PaymentTransaction* t, const VerdictCallback& cb) override { calls.push_back({"pending", t, cb}); }
    void confirm(PaymentTransaction* t, const VerdictCallback& cb) override { calls.push_back({"confirm", t, cb}); }
    void failPending(PaymentTransaction* t, const VerdictCallback& cb) override {
        calls.push_back({"failPending", t, cb});
    }
    // Answers the last call.
    void answer(TransactionStatus verdict, float limit = 100.0f) {
        // Taken by value: if the callback makes the queue call this handler again, the push_back
        // may move the vector's storage and a reference would dangle. There must be at least one
        // call, as back() on an empty vector is undefined.
        Call call = calls.back();
        call.callback(call.transaction, verdict, limit);
    }
    // The calls hold the queue's callbacks, which hold the queue.
    void forget() {
        calls.clear();
        limitCallbacks.clear();
    }
    std::vector<Call> calls;
    std::vector<LimitCallback> limitCallbacks;
};

class PaymentQueueTest : public ::testing::Test {
protected:
    PaymentQueueTest()
        : provider(new TestStoreProvider(nullptr)),
          handler(new RecordingHandler),
          queue(new PaymentQueue(&listener, provider.get(), handler.get())) {
        provider->setPurchaseListener(queue.get());
    }
    // Reports still posted must not reach a listener that is gone.
    ~PaymentQueueTest() override {
        queue->close();
        handler->forget();
    }
    // Uses EXPECT because a fatal ASSERT cannot stand in a function that returns a value. An empty
    // queue therefore gives null after the failed expectation, and a caller that needs the
    // transaction must not go on with it.
    lang::Ptr<PaymentTransaction> only() {
        EXPECT_EQ(queue->getTransactions().size(), 1u);
        return queue->getTransactions().empty() ? nullptr : queue->getTransactions()[0];
    }
    JSON record() { return RecoveryRecord::load(); }
    void setRegistry(const std::string& text) {
        util::RegistryAccessor registry;
        registry.getRoot().parse(text);
    }

    // The order of declaration is the order of construction, whatever the initialiser list says:
    // the queue's constructor takes the listener, provider and handler, so it comes last. It is
    // also destroyed first, while the folder with the registry still exists.
    cloud_test::AppDataFolder appData;
    RecordingQueueListener listener;
    lang::Ptr<TestStoreProvider> provider;
    lang::Ptr<RecordingHandler> handler;
    lang::Ptr<PaymentQueue> queue;
};

TEST_F(PaymentQueueTest, PurchaseConfirmAndCloseEmptiesTheRecord) {
    const std::string id = queue->purchase(provider.get(), product("coins"));
    EXPECT_EQ(provider->purchases, std::vector<std::string>{"coins"});
    auto t = only();
    EXPECT_EQ(t->getId(), id);
    EXPECT_TRUE(record().isNull());  // nothing stored while purchasing

    // The report works through the queue before it returns, so state, record and the verify call
    // can be checked without pumping a frame.
    provider->reportPurchased(product("coins"), "store-1");
    EXPECT_EQ(t->getStateId(), FSM::Confirming);
    ASSERT_TRUE(record().hasObject(id));
    EXPECT_EQ(record().get(id).get("fsm").getInt("state"), FSM::Confirming);
    ASSERT_EQ(handler->calls.size(), 1u);
    EXPECT_EQ(handler->calls[0].what, "verify");

    // One verdict does three things at once: it closes the transaction, finishes the purchase at
    // the store and keeps 120 as the new limit. Removal and the listener's update wait for the
    // next frame.
    handler->answer(qcs::payment::ACCEPTED, 120);
    EXPECT_EQ(t->getStateId(), FSM::Closed);
    EXPECT_EQ(provider->finished, std::vector<std::string>{"store-1"});
    EXPECT_EQ(queue->getPurchaseLimit(), 120.0f);
    pumpFrames(1);
    EXPECT_TRUE(queue->getTransactions().empty());
    // An emptied record is an object without entries, unlike the null seen before anything was
    // stored.
    EXPECT_TRUE(record().isObject());
    EXPECT_TRUE(record().getObject().empty());
    // The listener hears of the purchase once, at its end; passing through Confirming was not
    // announced.
    EXPECT_EQ(listener.statuses(), std::vector<int>{0});
    EXPECT_EQ(listener.updates[0].getTransactionId(), id);
    EXPECT_EQ(listener.updates[0].getPurchaseId(), "store-1");
}

// When the provider answers a purchase with an id, the queue adopts it, so the id returned to the
// caller and the one on the transaction are both the provider's.
TEST_F(PaymentQueueTest, AProviderIdBecomesTheTransactionId) {
    provider->purchaseAnswer = "provider-id";
    EXPECT_EQ(queue->purchase(provider.get(), product("coins")), "provider-id");
    EXPECT_EQ(only()->getId(), "provider-id");
}

TEST_F(PaymentQueueTest, ServerVerdicts) {
    struct Case {
        const char* name;
        TransactionStatus verdict;
        float limit;
        int state;
        int status;
        int limitExceeded;
    };
    // Accepted and rejected verdicts close the transaction; the other two leave it in Confirming
    // to try again. The limit is kept for each verdict, but the listener is told it is exceeded
    // just when an accepted one brings it to 0 or below: accepted with 0 counts 1, too many
    // requests with 0 counts 0.
    for (const Case& c : std::vector<Case>{
             {"accepted", qcs::payment::ACCEPTED, 10, FSM::Closed, 0, 0},
             {"accepted at the limit", qcs::payment::ACCEPTED, 0, FSM::Closed, 0, 1},
             {"rejected", qcs::payment::REJECTED, 10, FSM::Closed, 1, 0},
             {"retry later", qcs::payment::RETRY_LATER, 10, FSM::Confirming, 6, 0},
             {"too many requests", qcs::payment::TOO_MANY_REQUESTS, 0, FSM::Confirming, 6, 0},
         }) {
        SCOPED_TRACE(c.name);
        RecordingQueueListener l;
        lang::Ptr<RecordingHandler> h(new RecordingHandler);
        lang::Ptr<PaymentQueue> q(new PaymentQueue(&l, provider.get(), h.get()));
        // Without this the store's report would go to the queue of the fixture or of the previous
        // case, and h would have no call to answer.
        provider->setPurchaseListener(q.get());
        q->purchase(provider.get(), product("coins"));
        provider->reportPurchased(product("coins"), "store-1");
        h->answer(c.verdict, c.limit);
        // Fetched before the next frame, which takes closed transactions out of the queue; t is
        // still needed after that.
        auto t = q->getTransactions().at(0);
        EXPECT_EQ(t->getStateId(), c.state);
        EXPECT_EQ(t->getStatus(), c.status);
        EXPECT_EQ(q->getPurchaseLimit(), c.limit);
        pumpFrames(1);
        EXPECT_EQ(l.limitExceeded, c.limitExceeded);
        if (c.state == FSM::Confirming) {
            // Six seconds at 60 frames each outlast the retry timer. A count of exactly 2 also
            // shows that the repeated verify, while unanswered, is not sent again within those 360
            // frames.
            EXPECT_TRUE(t->isTimerRunning());
            // The step is repeated after the timer: one more verify.
            pumpFrames(60 * 6);
            EXPECT_EQ(h->calls.size(), 2u);
            h->answer(qcs::payment::ACCEPTED);
            // A connection error that the server then accepts closes as bought.
            EXPECT_EQ(t->getStatus(), PurchaseInfo::PURCHASED);
        }
        // The accepting answer above may have posted an update that no frame has delivered yet.
        // Closing here keeps it from l, which ends with this pass of the loop.
        q->close();
        h->forget();
    }
}

TEST_F(PaymentQueueTest, PendingVerdictsAndClosingAPendingPurchase) {
    struct Case {
        const char* name;
        TransactionStatus verdict;
        float limit;
        int state;
        int limitExceeded;
    };
    // An accepted report waits in PendingAccepted for the store, a rejected one closes, and the
    // other verdicts stay in Pending. The limit rule is the same as for purchases: accepted with
    // -1 announces it, too many requests does not.
    for (const Case& c : std::vector<Case>{
             {"accepted", qcs::payment::ACCEPTED, 5, FSM::PendingAccepted, 0},
             {"accepted at the limit", qcs::payment::ACCEPTED, -1, FSM::PendingAccepted, 1},
             {"too many", qcs::payment::TOO_MANY_REQUESTS, 5, FSM::Pending, 0},
             {"rejected", qcs::payment::REJECTED, 5, FSM::Closed, 0},
             {"retry later", qcs::payment::RETRY_LATER, 5, FSM::Pending, 0},
         }) {
        SCOPED_TRACE(c.name);
        RecordingQueueListener l;
        lang::Ptr<RecordingHandler> h(new RecordingHandler);
        lang::Ptr<PaymentQueue> q(new PaymentQueue(&l, provider.get(), h.get()));
        q->purchase(provider.get(), product("coins"));
        // Called on q directly, so it does not matter here that the provider still reports to the
        // fixture's queue.
        q->onProviderPurchaseUIDismissed(provider.get(), "coins");
        // Dismissing the store's screen is not a result, so the queue first gives the store time.
        // After 420 frames, seven seconds at 60 each, the handler must have been asked once, with
        // pending and not verify.
        pumpFrames(60 * 7);
        ASSERT_EQ(h->calls.size(), 1u);
        EXPECT_EQ(h->calls[0].what, "pending");
        h->answer(c.verdict, c.limit);
        EXPECT_EQ(q->getTransactions().at(0)->getStateId(), c.state);
        pumpFrames(1);
        EXPECT_EQ(l.limitExceeded, c.limitExceeded);
        q->close();
        h->forget();
    }
    // The store's late result closes the pending report: a failure fails it,
    // a purchase confirms it.
    for (auto status : {PurchaseInfo::CANCELLED, PurchaseInfo::FAILED, PurchaseInfo::PURCHASED}) {
        lang::Ptr<RecordingHandler> h(new RecordingHandler);
        lang::Ptr<PaymentQueue> q(new PaymentQueue(&listener, provider.get(), h.get()));
        provider->setPurchaseListener(q.get());
        q->purchase(provider.get(), product("coins"));
        q->onProviderPurchaseUIDismissed(provider.get(), "coins");
        pumpFrames(60 * 7);
        // Moves the transaction to PendingAccepted: the server now knows of the pending purchase,
        // so the store's result has to be reported against it.
        h->answer(qcs::payment::ACCEPTED);
        provider->report(product("coins"), status, "store-2", {});
        // A purchase already reported as pending is settled with confirm, where one without such a
        // report goes through verify. Cancelled and failed both end in failPending, and the
        // transaction closes once the server accepts that call too.
        EXPECT_EQ(h->calls.back().what, status == PurchaseInfo::PURCHASED ? "confirm" : "failPending");
        h->answer(qcs::payment::ACCEPTED);
        EXPECT_EQ(q->getTransactions().at(0)->getStateId(), FSM::Closed);
        q->close();
        h->forget();
    }
}

TEST_F(PaymentQueueTest, StoreReportsFindTheirTransaction) {
    // A restored purchase nobody waits for makes a transaction of its own.
    provider->report(product("noads"), PurchaseInfo::RESTORED, "store-old", {{"receipt-data", "x"}});
    ASSERT_EQ(queue->getTransactions().size(), 1u);
    // The handler is not answered in this test, so this transaction stays in Confirming at index 0
    // and the later purchases follow it at 1, 2 and 3.
    auto restored = queue->getTransactions()[0];
    EXPECT_EQ(restored->getStateId(), FSM::Confirming);
    EXPECT_EQ(restored->getStatus(), PurchaseInfo::RESTORED);

    // With an open purchase of that product, that one is confirmed.
    queue->purchase(provider.get(), product("coins"));
    auto coins = queue->getTransactions()[1];
    provider->report(product("coins"), PurchaseInfo::RESTORED, "store-c", {});
    EXPECT_EQ(queue->getTransactions().size(), 2u);
    EXPECT_EQ(coins->getStateId(), FSM::Confirming);
    EXPECT_EQ(coins->getPurchaseId(), "store-c");

    // A report for a transaction being confirmed changes and announces
    // nothing: the server's verdict will.
    pumpFrames(1);
    listener.updates.clear();
    provider->report(product("coins"), PurchaseInfo::FAILED, "store-c", {});
    provider->report(product("coins"), PurchaseInfo::RESTORED, "store-c", {});
    EXPECT_EQ(coins->getStatus(), PurchaseInfo::RESTORED);
    EXPECT_EQ(coins->getStateId(), FSM::Confirming);
    pumpFrames(1);
    EXPECT_TRUE(listener.statuses().empty());

    // A deferred purchase: its status, announced, no event.
    queue->purchase(provider.get(), product("gems"));
    auto gems = queue->getTransactions()[2];
    provider->report(product("gems"), PurchaseInfo::PENDING, "store-g", {});
    // A deferred purchase may still go either way, so the transaction stays in Purchasing and
    // remains open to a later report.
    EXPECT_EQ(gems->getStateId(), FSM::Purchasing);
    EXPECT_EQ(gems->getStatus(), PurchaseInfo::PENDING);

    // A failure without purchase id matches by product, not by the empty id.
    queue->purchase(provider.get(), product("hats"));
    auto hats = queue->getTransactions()[3];
    provider->reportFailed(product("hats"), PurchaseInfo::CANCELLED);
    EXPECT_EQ(hats->getStateId(), FSM::Closed);
    EXPECT_EQ(hats->getStatus(), PurchaseInfo::CANCELLED);
    EXPECT_EQ(gems->getStateId(), FSM::Purchasing);
}

TEST_F(PaymentQueueTest, ProvidersThatReportTransactionIds) {
    // With this set, the id argument of a report is the queue's own transaction id, not a store
    // purchase id, and matching goes by it rather than by product.
    provider->reportsIds = true;
    const std::string id = queue->purchase(provider.get(), product("coins"));
    auto t = only();
    provider->report(product("coins"), PurchaseInfo::PURCHASED, id, {});
    EXPECT_EQ(t->getStateId(), FSM::Confirming);
    handler->answer(qcs::payment::ACCEPTED);
    // Closed and not yet removed: a late duplicate is ignored.
    provider->report(product("coins"), PurchaseInfo::PURCHASED, id, {});
    // Still one: the duplicate neither added a transaction nor was taken for a new purchase. The
    // check has to come before the frame that removes the closed one.
    EXPECT_EQ(queue->getTransactions().size(), 1u);
    pumpFrames(1);
    // An id nobody has: a new transaction.
    provider->report(product("coins"), PurchaseInfo::FAILED, "unknown", {});
    ASSERT_EQ(queue->getTransactions().size(), 1u);
    // A failure has nothing to verify, so the new transaction closes at once, without a call to
    // the handler.
    EXPECT_EQ(queue->getTransactions()[0]->getStateId(), FSM::Closed);
}

TEST_F(PaymentQueueTest, EventsAStateDoesNotTakeAreDropped) {
    testing_support::LogCapture log;
    queue->purchase(provider.get(), product("coins"));
    auto t = only();
    queue->onProviderPurchaseUIDismissed(provider.get(), "coins");
    pumpFrames(60 * 7);
    // The pending report has no verdict yet, so the failure cannot be sent to the server now. The
    // transaction remembers it by waiting for that verdict, and moves on to ClosingPending when it
    // is accepted.
    provider->reportFailed(product("coins"), PurchaseInfo::FAILED);  // Pending -> WaitingAccept
    EXPECT_EQ(t->getStateId(), FSM::WaitingAccept);
    // The failure above carried no purchase id. Setting one lets the next report find this
    // transaction by id although it is no longer in Purchasing.
    t->setPurchaseId("store-1");
    // The same store purchase again, matched by its id: Fail is no event of
    // WaitingAccept.
    provider->report(product("coins"), PurchaseInfo::FAILED, "store-1", {});
    EXPECT_EQ(t->getStateId(), FSM::WaitingAccept);
    EXPECT_TRUE(log.contains("PaymentQueue", lang::log::LEVEL_ERROR, "Fail dropped for transaction"));
    // A verdict that arrives twice.
    handler->answer(qcs::payment::ACCEPTED);  // the pending report's: Accept -> ClosingPending
    EXPECT_EQ(t->getStateId(), FSM::ClosingPending);
    // Uses calls[0], the pending report answered just before, because answer() takes the last call
    // and the step to ClosingPending may have added one.
    handler->calls[0].callback(t, qcs::payment::ACCEPTED, 1);  // again: Accept is no event there
    EXPECT_TRUE(log.contains("Accept dropped for transaction"));
    EXPECT_EQ(t->getStateId(), FSM::ClosingPending);
}

TEST_F(PaymentQueueTest, AVerdictForARemovedTransactionOnlyKeepsTheLimit) {
    queue->purchase(provider.get(), product("coins"));
    provider->reportFailed(product("coins"), PurchaseInfo::CANCELLED);
    auto t = only();
    pumpFrames(1);
    EXPECT_TRUE(queue->getTransactions().empty());
    // The cancelled purchase never reached the handler, so there is no recorded call to answer.
    // This one is made by hand and leads to onServerVerdict with a transaction the queue no longer
    // holds: the limit of 7 is kept, while the transaction stays closed.
    handler->calls.push_back({"verify", t, [this](lang::Ptr<PaymentTransaction> x, TransactionStatus v, float l) {
                                  queue->onServerVerdict(x, v, l);
                              }});
    handler->answer(qcs::payment::ACCEPTED, 7);
    EXPECT_EQ(queue->getPurchaseLimit(), 7.0f);
    EXPECT_EQ(t->getStateId(), FSM::Closed);
}

TEST_F(PaymentQueueTest, ResumeRepeatsEveryStepAndReportsTheLimit) {
    // With no transactions to repeat, resume() still asks for the limit. The listener is told on
    // the next frame whether buying is possible: 50 gives true, 0 gives false, and the queue keeps
    // the number either way.
    for (float limit : {50.0f, 0.0f}) {
        // Both passes share the fixture's listener, so the first answer must go or the second
        // comparison would see two entries.
        listener.ready.clear();
        lang::Ptr<RecordingHandler> h(new RecordingHandler);
        lang::Ptr<PaymentQueue> q(new PaymentQueue(&listener, provider.get(), h.get()));
        q->resume();
        ASSERT_EQ(h->limitCallbacks.size(), 1u);
        h->limitCallbacks[0](limit);
        EXPECT_TRUE(listener.ready.empty());
        pumpFrames(1);
        EXPECT_EQ(listener.ready, std::vector<bool>{limit > 0});
        EXPECT_EQ(q->getPurchaseLimit(), limit);
        q->close();
        h->forget();
    }
}

TEST_F(PaymentQueueTest, FinishingWithoutAProviderStillRemoves) {
    testing_support::LogCapture log;
    // Built without a provider, so the lookup by the name in the report finds none when the closed
    // transaction is to be finished at the store. That is logged as an error, and the transaction
    // still leaves the queue on the next frame instead of staying for good.
    lang::Ptr<PaymentQueue> q(new PaymentQueue(&listener, nullptr, handler.get()));
    provider->setPurchaseListener(q.get());
    provider->reportFailed(product("coins"), PurchaseInfo::FAILED);
    EXPECT_TRUE(log.contains("PaymentQueue", lang::log::LEVEL_ERROR, "provider 'iOSStore' not found"));
    pumpFrames(1);
    EXPECT_TRUE(q->getTransactions().empty());
    q->close();
}

TEST_F(PaymentQueueTest, DismissedScreenWithoutTransactionWarns) {
    testing_support::LogCapture log;
    queue->onProviderPurchaseUIDismissed(provider.get(), "coins");
    EXPECT_TRUE(log.contains("PaymentQueue", lang::log::LEVEL_WARNING,
                             "onProviderPurchaseUIDismissed: transaction (iOSStore, coins) not found"));
}

TEST_F(PaymentQueueTest, RecordOfAnotherVersionLoadsEmptyAndIsReplaced) {
    const std::string key = RecoveryRecord::sectionKey();
    // A record with a version other than 1, holding an entry and a foreign key, to show that
    // neither survives the next write.
    setRegistry(R"({")" + key + R"(":{"recovery":{"version":2,"transactions":{"x":{}},"other":1}}})");
    queue->loadTransactions();
    EXPECT_TRUE(queue->getTransactions().empty());
    const std::string id = queue->purchase(provider.get(), product("coins"));
    provider->reportPurchased(product("coins"), "store-1");
    util::RegistryAccessor registry;
    // The section is replaced as a whole, not merged: the version is back to 1, the foreign key is
    // gone, and the new purchase is the single entry, without the old "x".
    const JSON& recovery = registry.getRoot().get(key).get("recovery");
    EXPECT_EQ(recovery.getInt("version"), 1);
    EXPECT_FALSE(recovery.hasKey("other"));
    ASSERT_EQ(recovery.getObject("transactions").size(), 1u);
    EXPECT_TRUE(recovery.get("transactions").hasKey(id));
}

TEST_F(PaymentQueueTest, DamagedEntriesAreSetAsideAndTheOthersLoad) {
    // A good entry written by a transaction of its own.
    queue->purchase(provider.get(), product("coins"));
    provider->reportPurchased(product("coins"), "store-1");
    const std::string good = only()->getId();
    // The damaged entries are copies of the good one with one thing wrong each, so a refusal can
    // be put down to that one thing. Saving them makes five entries in all.
    JSON transactions = record();
    transactions[""] = transactions.get(good);
    transactions["bad-state"] = transactions.get(good);
    transactions["bad-state"]["fsm"]["state"] = 9;
    transactions["no-product"] = transactions.get(good);
    transactions["no-product"].getObject().erase("product");
    transactions["not-an-object"] = "text";
    RecoveryRecord::save(transactions);

    testing_support::LogCapture log;
    // A second queue over the same registry stands for the next start of the app; the fixture's
    // queue still has the good transaction in memory.
    lang::Ptr<PaymentQueue> q(new PaymentQueue(&listener, provider.get(), handler.get()));
    q->loadTransactions();
    ASSERT_EQ(q->getTransactions().size(), 1u);
    EXPECT_EQ(q->getTransactions()[0]->getId(), good);
    // Of the five entries one loads and three are set aside. The unnamed one is passed over
    // without being moved, so 5 - 3 = 2 remain in the record.
    EXPECT_EQ(log.count("set aside"), 3);
    // Out of the record, kept beside it, never loaded again.
    JSON after = record();
    EXPECT_EQ(after.getObject().size(), 2u);  // the good one and the unnamed one
    util::RegistryAccessor registry;
    const JSON& aside = registry.getRoot().get(RecoveryRecord::sectionKey()).get("recoverySetAside");
    EXPECT_TRUE(aside.hasObject("bad-state"));
    // A set-aside entry is wrapped: the refused data sits under "transaction" within it, so what
    // was bought can still be looked up.
    EXPECT_TRUE(aside.get("no-product").hasObject("transaction"));
    EXPECT_TRUE(aside.hasObject("not-an-object"));
    q->close();
}

TEST_F(PaymentQueueTest, AnUnreadableRegistryLoadsNothingAndCrashesNothing) {
    // Replaces the whole registry file with text that does not parse. Loading must come out empty,
    // and the damage must not keep a later purchase from being recorded.
    testing_support::writeFile(appData.file(util::RegistryAccessor::FILE_NAME), "not a registry at all");
    queue->loadTransactions();
    EXPECT_TRUE(queue->getTransactions().empty());
    queue->purchase(provider.get(), product("coins"));
    provider->reportPurchased(product("coins"), "store-1");
    EXPECT_TRUE(record().hasKey(only()->getId()));
}

}  // namespace

namespace {

// The disk that holds the recovery record fills and frees: while full, a
// folder stands in the registry file's place (nothing can be written, also
// for root), and the file as the disk last held it comes back when it frees.
class FullDisk {
public:
    explicit FullDisk(const cloud_test::AppDataFolder& appData)
        : m_path(appData.file(util::RegistryAccessor::FILE_NAME)) {
        // Read before the file is removed, as this copy is what free() puts back. If there is no
        // file, the copy is empty and free() leaves an empty file.
        std::ifstream in(m_path, std::ios::binary);
        m_bytes.assign(std::istreambuf_iterator<char>(in), {});
        // A folder cannot be created where a file stands, so the file goes first.
        std::filesystem::remove(m_path);
        // The inner folder keeps the outer one from being empty, so a plain remove cannot clear
        // the path for a new file.
        std::filesystem::create_directories(m_path + "/full");
    }
    void free() {
        std::filesystem::remove_all(m_path);
        std::ofstream(m_path, std::ios::binary) << m_bytes;
    }

private:
    std::string m_path;
    std::string m_bytes;
};

}  // namespace

// Counts the PURCHASED updates over two runs of the queue, which must add up to 1. Freed during
// the run: 1 in the first, 0 in the next. Full to the end: 0, then 1, because the entry on the
// disk is loaded and verified again. Full from the start: 1, then 0, because no entry was ever
// written.
TEST_F(PaymentQueueTest, APurchaseIsToldOnceWhateverTheDiskDoes) {
    enum When { FREED_IN_THE_RUN, FULL_TO_THE_END, FULL_FROM_THE_START };
    for (const When when : {FREED_IN_THE_RUN, FULL_TO_THE_END, FULL_FROM_THE_START}) {
        SCOPED_TRACE(when == FREED_IN_THE_RUN  ? "the disk fills at the verdict and frees during the run"
                     : when == FULL_TO_THE_END ? "the disk fills at the verdict, the run ends on it"
                                               : "the disk is full from before the purchase");
        auto bought = [](const RecordingQueueListener& l) {
            int n = 0;
            for (int status : l.statuses()) n += status == PurchaseInfo::PURCHASED;
            return n;
        };
        RecordingQueueListener first;
        lang::Ptr<RecordingHandler> h(new RecordingHandler);
        lang::Ptr<PaymentQueue> q(new PaymentQueue(&first, provider.get(), h.get()));
        provider->setPurchaseListener(q.get());
        std::unique_ptr<FullDisk> disk;
        // Taken before the purchase, so the saved file has no entry for it and freeing the disk
        // later brings none back.
        if (when == FULL_FROM_THE_START) disk = std::make_unique<FullDisk>(appData);
        const std::string id = q->purchase(provider.get(), product("coins"));
        provider->reportPurchased(product("coins"), "store-" + id);
        testing_support::LogCapture log;
        if (!disk) {
            ASSERT_TRUE(record().hasObject(id));
            // Taken after the entry was written, so the saved file contains it. The accepted
            // purchase cannot be erased from the disk, and a new start would find it there.
            disk = std::make_unique<FullDisk>(appData);
        }
        h->answer(qcs::payment::ACCEPTED, 100);
        // Two full retry intervals, so at least one attempt to erase the entry is repeated on the
        // full disk. The status lists below then show that failed retries add no further updates.
        pumpFrames(static_cast<int>(PaymentQueue::SETTLE_RETRY_SECONDS * 60) * 2);
        EXPECT_TRUE(log.contains("not erased"));
        int told = bought(first);
        if (when == FULL_FROM_THE_START) {
            // Nothing on the disk brings it back: told now.
            EXPECT_EQ(first.statuses(), std::vector<int>{PurchaseInfo::PURCHASED});
            EXPECT_TRUE(q->getTransactions().empty());
        } else {
            // Not told while its entry would bring it back at the next
            // start: waiting, as for a server that has not judged it.
            EXPECT_EQ(first.statuses(), std::vector<int>{PurchaseInfo::CONNECTION_ERROR});
        }
        if (when == FREED_IN_THE_RUN) {
            disk->free();
            // One interval plus two frames, enough for the next retry to succeed and for its
            // update to be delivered.
            pumpFrames(static_cast<int>(PaymentQueue::SETTLE_RETRY_SECONDS * 60) + 2);
            ASSERT_EQ(first.statuses(), (std::vector<int>{PurchaseInfo::CONNECTION_ERROR, PurchaseInfo::PURCHASED}));
            EXPECT_EQ(first.updates[1].getTransactionId(), id);
            EXPECT_TRUE(q->getTransactions().empty());
            told = bought(first);
        }
        q->close();
        h->forget();
        if (when != FREED_IN_THE_RUN) disk->free();

        // The next start: what the disk holds is verified, and told, once
        // in all.
        RecordingQueueListener next;
        lang::Ptr<RecordingHandler> h2(new RecordingHandler);
        lang::Ptr<PaymentQueue> q2(new PaymentQueue(&next, provider.get(), h2.get()));
        provider->setPurchaseListener(q2.get());
        // Loading comes before resume(), which then has the loaded transactions to work on.
        q2->loadTransactions();
        q2->resume();
        // Just the run that ended on a full disk leaves an entry to verify; in the other two cases
        // there is no call, and answer() needs one.
        if (!h2->calls.empty()) h2->answer(qcs::payment::ACCEPTED, 100);
        pumpFrames(3);
        told += bought(next);
        EXPECT_EQ(told, 1);
        EXPECT_FALSE(record().hasObject(id));
        q2->close();
        h2->forget();
        // q2 ends with this pass, so the provider goes back to a queue that outlives the loop.
        provider->setPurchaseListener(queue.get());
    }
}
