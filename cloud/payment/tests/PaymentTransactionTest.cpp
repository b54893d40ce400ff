/*
 * Drives the payment state machine through seven states and seven events with a listener that logs
 * each callback as text, then compares that log, the state, the status, the purchase data and the
 * timer with expected values. Most tests restore a transaction from a stored form directly into
 * the wanted state, fire events on it and read back what happened; the others build a new
 * transaction from a product. Timers run on the frame pump, 60 frames to the second, so time
 * passes only where a test pumps. The later tests cover new transactions, the round trip through
 * the stored form and the rules for refusing a bad one.
 */
#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud/payment/PaymentTransaction.h"
#include "cloud/payment/PaymentTransactionListener.h"
#include "cloud/payment/statemap/IndexOutOfBoundsException.h"
#include "cloud/payment/statemap/TransitionUndefinedException.h"
#include "cloud/payment/tests/PaymentTestSupport.h"
#include "testing/EventPump.h"

namespace {

using qcs::payment::PaymentTransaction;
using qcs::payment::PaymentTransactionFSM;
using qcs::payment::PurchaseInfo;
using testing_support::pumpFrames;
using util::JSON;
using FSM = PaymentTransactionFSM;

// Logs what the state machine asks of the queue, with the stored form's
// status and state where it is saved.
class LoggingListener : public qcs::payment::PaymentTransactionListener {
public:
    // Reads the transaction through toJSON() rather than its getters, so the log shows what would
    // be saved at this moment. On entry to Confirming with status 5 the entry reads
    // "changed(5@5)": the state saved is already the target, not the one being left.
    void onTransactionChanged(PaymentTransaction* t) override {
        JSON json = t->toJSON();
        add("changed(" + std::to_string(json.getInt("status")) + "@" +
            std::to_string(json.get("fsm").getInt("state")) + ")");
    }
    void finishTransaction(PaymentTransaction*) override { add("finish"); }
    void confirmTransaction(PaymentTransaction*) override { add("confirm"); }
    void reportPending(PaymentTransaction*) override { add("pending"); }
    void closePending(PaymentTransaction*) override { add("closePending"); }
    void onStatusChanged(PaymentTransaction* t) override { add("status(" + std::to_string(t->getStatus()) + ")"); }

    // Entries are joined by single spaces in call order, so a comparison with the whole log also
    // checks the order of the callbacks.
    void add(const std::string& entry) { log += (log.empty() ? "" : " ") + entry; }
    // Counts substrings, not whole entries. The search is case-sensitive, so counting "pending"
    // doesn't pick up "closePending", whose P is a capital.
    int count(const std::string& entry) const {
        int n = 0;
        for (size_t at = log.find(entry); at != std::string::npos; at = log.find(entry, at + 1)) ++n;
        return n;
    }
    std::string log;
};

// Status 5 and the values r0, p0 and v0 serve as markers: fire() passes other values, so a test
// can tell what an event replaced. The id and the state name are deliberately useless, as
// restoring goes by the key passed to the constructor and by the state number.
JSON storedForm(int state, int status = 5) {
    JSON json;
    json.parse(R"({"id":"ignored","provider":"iOSStore",
        "product":{"productId":"coins","productType":"CURRENCY","productToken":"tok"},
        "receiptId":"r0","status":)" +
               std::to_string(status) + R"(,"purchaseId":"p0",
        "receipt":{"id":"r0","data":{"k":"v0"}},
        "fsm":{"state":)" +
               std::to_string(state) + R"(,"name":"whatever"}})");
    return json;
}

// The transaction gets the listener's address, so callers declare the listener first and it
// outlives the transaction. The id becomes "t1", not the "ignored" of the stored form.
lang::Ptr<PaymentTransaction> restored(LoggingListener& listener, int state) {
    return lang::Ptr<PaymentTransaction>(new PaymentTransaction(&listener, "t1", storedForm(state)));
}

// The order must match EVENT_NAMES, which is indexed by these values. FAIL can share its name with
// the gtest macro because that one is function-like and expands only before an opening
// parenthesis.
enum Event { ACCEPT, CLOSE, CONFIRM, CONNECTION_ERROR, FAIL, TIMEOUT, UI_DISMISSED };
const char* const EVENT_NAMES[] = {"Accept", "Close", "Confirm", "ConnectionError", "Fail", "Timeout", "UIDismissed"};

// Close, Confirm and Fail all carry CANCELLED, which shows as 2 in the log. A status of 2
// afterwards therefore came from the event, while 5 means that the stored status was kept.
void fire(PaymentTransaction& t, Event e) {
    const std::map<std::string, std::string> data{{"k", "v1"}};
    switch (e) {
        case ACCEPT: t.Accept(); break;
        case CLOSE: t.Close(PurchaseInfo::CANCELLED); break;
        case CONFIRM: t.Confirm(PurchaseInfo::CANCELLED, "p1", data); break;
        case CONNECTION_ERROR: t.ConnectionError(); break;
        case FAIL: t.Fail(PurchaseInfo::CANCELLED, "p1", data); break;
        case TIMEOUT: t.Timeout(); break;
        case UI_DISMISSED: t.UIDismissed(); break;
    }
}

// One cell: the state after the event (-1: the transition is undefined), the
// actions logged, the status, whether the purchase id and data are the
// event's, and whether a timer runs afterwards (one runs before every event).
struct Cell {
    int state;
    Event event;
    int after;
    const char* log;
    // 5 is the stored status and 2 the one passed by fire(). 3 and 6 are set by the machine
    // itself, on Accept in Pending and on a connection error in Pending or Confirming.
    int status;
    bool takesPurchase;
    bool timer;
};
// Can't clash with a real target, as the state ids run from 0 to 6.
constexpr int UNDEFINED = -1;

// Read a row as a trace. Pending with CONFIRM goes to WaitingAccept, takes status 2 from the
// event, reports it and then saves it as "changed(2@3)", holds p1 and v1, and leaves the timer
// running. Purchasing with CONFIRM also takes p1 and v1, but keeps status 5 and stops the timer.
const std::vector<Cell>& table() {
    static const std::vector<Cell> cells = {
        {FSM::Purchasing, ACCEPT, UNDEFINED, "", 5, false, true},
        {FSM::Purchasing, CLOSE, UNDEFINED, "", 5, false, true},
        {FSM::Purchasing, CONFIRM, FSM::Confirming, "changed(5@5) confirm", 5, true, false},
        {FSM::Purchasing, CONNECTION_ERROR, UNDEFINED, "", 5, false, true},
        {FSM::Purchasing, FAIL, FSM::Closed, "status(2) finish", 2, true, false},
        {FSM::Purchasing, TIMEOUT, FSM::Pending, "changed(5@1) pending", 5, false, false},
        {FSM::Purchasing, UI_DISMISSED, FSM::Purchasing, "", 5, false, true},

        {FSM::Pending, ACCEPT, FSM::PendingAccepted, "status(3) changed(3@2)", 3, false, false},
        {FSM::Pending, CLOSE, FSM::Closed, "status(2) finish", 2, false, true},
        {FSM::Pending, CONFIRM, FSM::WaitingAccept, "status(2) changed(2@3)", 2, true, true},
        {FSM::Pending, CONNECTION_ERROR, FSM::Pending, "status(6)", 6, false, true},
        {FSM::Pending, FAIL, FSM::WaitingAccept, "status(2) changed(2@3)", 2, true, true},
        {FSM::Pending, TIMEOUT, FSM::Pending, "changed(5@1) pending", 5, false, true},
        {FSM::Pending, UI_DISMISSED, UNDEFINED, "", 5, false, true},

        {FSM::PendingAccepted, ACCEPT, UNDEFINED, "", 5, false, true},
        {FSM::PendingAccepted, CLOSE, UNDEFINED, "", 5, false, true},
        {FSM::PendingAccepted, CONFIRM, FSM::ClosingPending, "changed(5@4) closePending", 5, true, true},
        {FSM::PendingAccepted, CONNECTION_ERROR, UNDEFINED, "", 5, false, true},
        {FSM::PendingAccepted, FAIL, FSM::ClosingPending, "changed(5@4) closePending", 5, true, true},
        {FSM::PendingAccepted, TIMEOUT, FSM::PendingAccepted, "", 5, false, true},
        {FSM::PendingAccepted, UI_DISMISSED, UNDEFINED, "", 5, false, true},

        {FSM::WaitingAccept, ACCEPT, FSM::ClosingPending, "changed(5@4) closePending", 5, false, false},
        {FSM::WaitingAccept, CLOSE, FSM::Closed, "finish", 5, false, false},
        {FSM::WaitingAccept, CONFIRM, UNDEFINED, "", 5, false, true},
        {FSM::WaitingAccept, CONNECTION_ERROR, FSM::WaitingAccept, "", 5, false, true},
        {FSM::WaitingAccept, FAIL, UNDEFINED, "", 5, false, true},
        {FSM::WaitingAccept, TIMEOUT, FSM::WaitingAccept, "pending changed(5@3)", 5, false, false},
        {FSM::WaitingAccept, UI_DISMISSED, UNDEFINED, "", 5, false, true},

        {FSM::ClosingPending, ACCEPT, UNDEFINED, "", 5, false, true},
        {FSM::ClosingPending, CLOSE, FSM::Closed, "finish", 5, false, false},
        {FSM::ClosingPending, CONFIRM, UNDEFINED, "", 5, false, true},
        {FSM::ClosingPending, CONNECTION_ERROR, FSM::ClosingPending, "", 5, false, true},
        {FSM::ClosingPending, FAIL, UNDEFINED, "", 5, false, true},
        {FSM::ClosingPending, TIMEOUT, FSM::ClosingPending, "changed(5@4) closePending", 5, false, false},
        {FSM::ClosingPending, UI_DISMISSED, UNDEFINED, "", 5, false, true},

        {FSM::Confirming, ACCEPT, UNDEFINED, "", 5, false, true},
        {FSM::Confirming, CLOSE, FSM::Closed, "status(2) finish", 2, false, false},
        {FSM::Confirming, CONFIRM, UNDEFINED, "", 5, false, true},
        {FSM::Confirming, CONNECTION_ERROR, FSM::Confirming, "status(6)", 6, false, true},
        {FSM::Confirming, FAIL, UNDEFINED, "", 5, false, true},
        {FSM::Confirming, TIMEOUT, FSM::Confirming, "changed(5@5) confirm", 5, false, false},
        {FSM::Confirming, UI_DISMISSED, UNDEFINED, "", 5, false, true},

        {FSM::Closed, ACCEPT, UNDEFINED, "", 5, false, true},
        {FSM::Closed, CLOSE, UNDEFINED, "", 5, false, true},
        {FSM::Closed, CONFIRM, UNDEFINED, "", 5, false, true},
        {FSM::Closed, CONNECTION_ERROR, UNDEFINED, "", 5, false, true},
        {FSM::Closed, FAIL, UNDEFINED, "", 5, false, true},
        {FSM::Closed, TIMEOUT, FSM::Closed, "", 5, false, true},
        {FSM::Closed, UI_DISMISSED, UNDEFINED, "", 5, false, true},
    };
    return cells;
}

TEST(PaymentTransactionFSMTest, EveryStateAndEvent) {
    // Seven states times seven events. A new state or event needs a row for each new pair, and
    // this number must grow with them.
    ASSERT_EQ(table().size(), 49u);
    for (const Cell& c : table()) {
        SCOPED_TRACE(std::string(FSM::stateById(c.state).getName()) + " x " + EVENT_NAMES[c.event]);
        LoggingListener listener;
        auto t = restored(listener, c.state);
        // With a timer already running, a false in the timer column proves that the transition
        // stopped it. No frames are pumped here, so the 100 s never run out and can't add a
        // Timeout of their own.
        t->startTimer(100.0f);
        if (c.after == UNDEFINED) {
            // A refused event must change nothing: the checks after the branch still apply, and
            // such rows expect an empty log, status 5, the stored purchase and a running timer.
            EXPECT_THROW(fire(*t, c.event), statemap::TransitionUndefinedException);
            EXPECT_EQ(t->getStateId(), c.state);
        } else {
            EXPECT_NO_THROW(fire(*t, c.event));
            EXPECT_EQ(t->getStateId(), c.after);
        }
        EXPECT_EQ(listener.log, c.log);
        EXPECT_EQ(t->getStatus(), c.status);
        EXPECT_EQ(t->getPurchaseId(), c.takesPurchase ? "p1" : "p0");
        EXPECT_EQ(t->getData().at("k"), c.takesPurchase ? "v1" : "v0");
        EXPECT_EQ(t->isTimerRunning(), c.timer);
    }
}

// Each state gets a new transaction, so each delay is that of a first connection error. Repeated
// errors wait longer, as RepeatedServerCallsBackOff shows.
TEST(PaymentTransactionFSMTest, TimersStartedByEventsHaveTheirDelays) {
    LoggingListener listener;
    auto purchasing = restored(listener, FSM::Purchasing);
    purchasing->UIDismissed();
    EXPECT_EQ(purchasing->lastTimerDelay(), 6.0f);
    for (int state : {FSM::Pending, FSM::WaitingAccept, FSM::ClosingPending, FSM::Confirming}) {
        auto t = restored(listener, state);
        t->ConnectionError();
        EXPECT_TRUE(t->isTimerRunning());
        EXPECT_EQ(t->lastTimerDelay(), 5.0f) << state;
    }
}

TEST(PaymentTransactionFSMTest, UndefinedEventNamesStateAndEvent) {
    LoggingListener listener;
    auto t = restored(listener, FSM::Closed);
    // Caught by hand because EXPECT_THROW checks just the type, and here the state name and the
    // event name inside the exception matter as well.
    try {
        t->Accept();
        // Records a fatal failure and returns from the test, so reaching this line can't pass
        // unnoticed.
        FAIL() << "no error";
    } catch (const statemap::TransitionUndefinedException& e) {
        EXPECT_STREQ(e.what(), "no such transition in current state");
        EXPECT_EQ(e.getState(), "Transaction::Closed");
        EXPECT_EQ(e.getTransition(), "Accept");
    }
}

TEST(PaymentTransactionFSMTest, StoreSuccessPath) {
    LoggingListener listener;
    lang::Ptr<PaymentTransaction> t(new PaymentTransaction(&listener, "iOSStore", payment_test::product("coins")));
    // Must come before Confirm, which leaves the status alone in Purchasing: without it the log
    // would show the initial 1 in "changed(0@5)". The call itself logs nothing; the later
    // "status(0)" comes from Close.
    t->setStatus(PurchaseInfo::PURCHASED);
    t->Confirm(PurchaseInfo::PURCHASED, "store-1", {{"receipt-data", "abc"}});
    t->Close(PurchaseInfo::PURCHASED);
    EXPECT_EQ(t->getStateId(), FSM::Closed);
    EXPECT_EQ(listener.log, "changed(0@5) confirm status(0) finish");
}

TEST(PaymentTransactionFSMTest, DismissedSheetBecomesAPendingReportAfterSixSeconds) {
    LoggingListener listener;
    lang::Ptr<PaymentTransaction> t(new PaymentTransaction(&listener, "iOSStore", payment_test::product("coins")));
    t->UIDismissed();
    t->UIDismissed();  // a second timer call, which Purchasing's exit silences
    // Ends just short of the 6 s delay, so a timer that fires too early fails here. The next 30
    // frames bring the total to 370, or 6.17 s, which is past it.
    pumpFrames(340);   // 5.67 s
    EXPECT_EQ(t->getStateId(), FSM::Purchasing);
    pumpFrames(30);
    EXPECT_EQ(t->getStateId(), FSM::Pending);
    // Another 6.67 s, long enough for the second timer call to come due. Pending answers each
    // Timeout with a new report, so a surviving timer would raise the count to 2.
    pumpFrames(400);
    EXPECT_EQ(listener.count("pending"), 1);
    t->Accept();
    // Accept set the status to 3, and Confirm keeps the current status in PendingAccepted. Setting
    // it here is what makes the saved form read "changed(0@4)".
    t->setStatus(PurchaseInfo::PURCHASED);
    t->Confirm(PurchaseInfo::PURCHASED, "store-1", {});
    t->Close(PurchaseInfo::PURCHASED);
    EXPECT_EQ(listener.log,
              "changed(1@1) pending status(3) changed(3@2) changed(0@4) closePending finish");
    EXPECT_EQ(t->getStateId(), FSM::Closed);
}

// The store's verdict arrives while the pending report is still open. The machine waits in
// WaitingAccept and can be closed from there directly, or after Accept by way of ClosingPending;
// both orders must end the same way.
TEST(PaymentTransactionFSMTest, LateStoreResultBeforeThePendingReportWasAccepted) {
    for (bool acceptFirst : {true, false}) {
        LoggingListener listener;
        auto t = restored(listener, FSM::Pending);
        t->Fail(PurchaseInfo::CANCELLED, "p1", {});
        EXPECT_EQ(t->getStateId(), FSM::WaitingAccept);
        if (acceptFirst) {
            t->Accept();
            EXPECT_EQ(t->getStateId(), FSM::ClosingPending);
        }
        // Passes a status other than the CANCELLED given to Fail, so the last check can tell which
        // of the two was kept.
        t->Close(PurchaseInfo::FAILED);
        EXPECT_EQ(t->getStateId(), FSM::Closed);
        // Close in these states keeps the store's status.
        EXPECT_EQ(t->getStatus(), PurchaseInfo::CANCELLED);
    }
}

// The status is reported on the first error alone, as it is already 6 on the second. What differs
// between the two states is the fate of the timers that were started.
TEST(PaymentTransactionFSMTest, ConnectionErrorsRepeatTheServerCallAndReportOnce) {
    LoggingListener listener;
    auto confirming = restored(listener, FSM::Confirming);
    confirming->ConnectionError();
    confirming->ConnectionError();
    EXPECT_EQ(listener.count("status(6)"), 1);
    // Twelve seconds outlast a first delay of 5 s and even a doubled second one of 10 s, so a
    // timer that was not silenced would show up in the count.
    pumpFrames(60 * 12);
    // Confirming's exit silences the second timer call.
    EXPECT_EQ(listener.count("confirm"), 1);

    LoggingListener pendingListener;
    auto pending = restored(pendingListener, FSM::Pending);
    pending->ConnectionError();
    pending->ConnectionError();
    pumpFrames(60 * 12);
    // Pending's does not: both calls arrive.
    EXPECT_EQ(pendingListener.count("pending"), 2);
}

// The delay doubles from 5 s up to a ceiling of 300 s: after 160 the next would be 320, which is
// cut to 300 and stays there.
TEST(PaymentTransactionFSMTest, RepeatedServerCallsBackOff) {
    LoggingListener listener;
    auto t = restored(listener, FSM::Confirming);
    std::vector<float> delays;
    for (int i = 0; i < 9; ++i) {
        t->ConnectionError();
        delays.push_back(t->lastTimerDelay());
        // Called directly instead of waiting for the timer. It leaves Confirming and enters it
        // again, so the growing delay has to survive that exit and entry.
        t->Timeout();  // the repeated confirmation fails again
    }
    EXPECT_EQ(delays, (std::vector<float>{5, 10, 20, 40, 80, 160, 300, 300, 300}));
    // A verdict moves the machine on; the next failure starts at 5 s again.
    t->Close(PurchaseInfo::PURCHASED);
    auto again = restored(listener, FSM::Pending);
    again->ConnectionError();
    EXPECT_EQ(again->lastTimerDelay(), 5.0f);
}

// Starting a timer doesn't replace an earlier one: two calls in Pending lead to two Timeouts and
// so to two reports. Stopping cancels a timer before it can fire.
TEST(PaymentTransactionFSMTest, StopTimerSilencesAndTwoTimersGiveTwoTimeouts) {
    LoggingListener listener;
    auto t = restored(listener, FSM::ClosingPending);
    t->startTimer(1.0f);
    t->stopTimer();
    // Two seconds, twice the timer's delay.
    pumpFrames(120);
    EXPECT_EQ(listener.count("closePending"), 0);
    // Uses the same listener as before. The counts stay apart because the first part has added
    // nothing to the log.
    auto pending = restored(listener, FSM::Pending);
    pending->startTimer(1.0f);
    pending->startTimer(1.0f);
    pumpFrames(120);
    EXPECT_EQ(listener.count("pending"), 2);
}

// An action that throws: the external transition still lands in its target
// (without the entry action), the internal one stays, and the error passes.
TEST(PaymentTransactionFSMTest, ActionErrorsPassOnAndLeaveTheTargetState) {
    // Replaces one callback alone; the others still log, which lets the test see whether later
    // actions ran.
    struct Throwing : LoggingListener {
        void onStatusChanged(PaymentTransaction*) override { throw std::runtime_error("listener failed"); }
    } listener;
    auto purchasing = restored(listener, FSM::Purchasing);
    // Fail reports the new status before Closed is entered, so the exception cuts the sequence
    // short before finishTransaction is called.
    EXPECT_THROW(purchasing->Fail(PurchaseInfo::FAILED, "p1", {}), std::runtime_error);
    EXPECT_EQ(purchasing->getStateId(), FSM::Closed);
    EXPECT_EQ(listener.count("finish"), 0);
    auto pending = restored(listener, FSM::Pending);
    EXPECT_THROW(pending->ConnectionError(), std::runtime_error);
    EXPECT_EQ(pending->getStateId(), FSM::Pending);
    // The error must not leave the machine stuck in the middle of a transition: the next event is
    // handled as usual and gives its report.
    EXPECT_NO_THROW(pending->Timeout());
    EXPECT_EQ(listener.count("pending"), 1);
}

TEST(PaymentTransactionTest, NewTransaction) {
    LoggingListener listener;
    PaymentTransaction t(&listener, "iOSStore", payment_test::product("coins"));
    // regex_match needs the whole string to fit, so extra characters or small hex letters in the
    // id would fail.
    EXPECT_TRUE(std::regex_match(t.getId(), std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << t.getId();
    EXPECT_EQ(t.getStatus(), PurchaseInfo::FAILED);
    EXPECT_EQ(t.getStateId(), FSM::Purchasing);
    EXPECT_TRUE(t.getReceiptId().empty());
    EXPECT_TRUE(t.getPurchaseId().empty());
    EXPECT_TRUE(t.getVoucherId().empty());
    EXPECT_TRUE(t.getData().empty());
    JSON json = t.toJSON();
    // The compact text has its keys in alphabetical order, so "name" comes before "state" whatever
    // order they were set in.
    EXPECT_EQ(json.get("fsm").toString(0), R"({"name":"Transaction::Purchasing","state":0})");
    EXPECT_EQ(json.get("receipt").toString(0), R"({"data":{},"id":""})");
    EXPECT_EQ(json.getString("provider"), "iOSStore");
    EXPECT_EQ(json.getInt("status"), 1);
    EXPECT_NE(PaymentTransaction(&listener, "iOSStore", payment_test::product("coins")).getId(), t.getId());
    // Construction alone calls nothing on the listener, not even for the initial state.
    EXPECT_TRUE(listener.log.empty());
}

TEST(PaymentTransactionTest, StoredFormRoundTrip) {
    LoggingListener listener;
    PaymentTransaction t(&listener, "iOSStore", payment_test::product("coins"));
    t.setStatus(PurchaseInfo::PURCHASED);
    t.Confirm(PurchaseInfo::PURCHASED, "store-9", {{"receipt-data", "b64"}, {"x", "y"}});
    t.setReceiptId("receipt-3");
    t.setVoucherId("voucher-4");
    // The first argument after the listener becomes the id and replaces the one written by
    // toJSON(). The voucher id doesn't survive the trip, as checked below.
    PaymentTransaction back(&listener, "key", t.toJSON());
    EXPECT_EQ(back.getId(), "key");
    EXPECT_EQ(back.getProvider(), "iOSStore");
    EXPECT_EQ(back.getProduct().getId(), "coins");
    EXPECT_EQ(back.getProduct().getProductToken(), "token-coins");
    EXPECT_EQ(back.getReceiptId(), "receipt-3");
    EXPECT_EQ(back.getStatus(), PurchaseInfo::PURCHASED);
    EXPECT_EQ(back.getPurchaseId(), "store-9");
    EXPECT_EQ(back.getData(), t.getData());
    EXPECT_EQ(back.getStateId(), FSM::Confirming);
    EXPECT_TRUE(back.getVoucherId().empty());
    // Restored without entry actions.
    EXPECT_EQ(listener.count("confirm"), 1);
}

// What counts when the stored form disagrees with itself, and what makes restoring fail.
TEST(PaymentTransactionTest, RestorationRules) {
    LoggingListener listener;
    JSON json = storedForm(FSM::Pending);
    // The receipt id is stored twice. Here the outer one still says "r0", and the one inside the
    // receipt object wins. In the same way the state number wins over the state name set on the
    // next line.
    json["receipt"]["id"] = "from-receipt";
    json["fsm"]["name"] = "Transaction::Closed";
    PaymentTransaction t(&listener, "k", json);
    EXPECT_EQ(t.getReceiptId(), "from-receipt");
    EXPECT_EQ(t.getStateId(), FSM::Pending);

    // One past the last state, one below the first, and one far outside. The exception reports the
    // index asked for and the highest valid one, 6.
    for (int state : {7, -1, 1000}) {
        try {
            PaymentTransaction(&listener, "k", storedForm(state));
            FAIL() << state;
        } catch (const statemap::IndexOutOfBoundsException& e) {
            EXPECT_STREQ(e.what(), "index out of bounds");
            EXPECT_EQ(e.getIndex(), state);
            EXPECT_EQ(e.getMaxIndex(), 6);
        }
    }
    // Every member listed is required. "id" is absent from the list because the caller supplies
    // it.
    for (const char* key : {"provider", "product", "receiptId", "status", "purchaseId", "receipt", "fsm"}) {
        JSON missing = storedForm(FSM::Pending);
        missing.getObject().erase(key);
        EXPECT_THROW(PaymentTransaction(&listener, "k", missing), JSON::JSONException) << key;
        JSON mistyped = storedForm(FSM::Pending);
        // An empty array is the wrong kind for each of these members, which are strings, numbers
        // or objects.
        mistyped[key] = JSON::ArrayType{};
        EXPECT_THROW(PaymentTransaction(&listener, "k", mistyped), JSON::JSONException) << key;
    }
    JSON noState = storedForm(FSM::Pending);
    noState["fsm"].getObject().erase("state");
    EXPECT_THROW(PaymentTransaction(&listener, "k", noState), JSON::JSONException);
    // Neither the successful restoration nor the failed ones above may reach the listener.
    EXPECT_TRUE(listener.log.empty());
}

}  // namespace
