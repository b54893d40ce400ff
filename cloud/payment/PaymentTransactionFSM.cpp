/*
 * Decides the next step of a purchase from its current state and the event that arrives. Each
 * event method picks a transition by state: external runs exit, actions and entry in that order,
 * also when a state is entered again, while internal runs actions and stays. Most server steps
 * hang on state entry, so a Timeout that enters the same state again repeats the step. While
 * actions run no state is set, so an event sent from inside them throws.
 */
#include "cloud/payment/PaymentTransactionFSM.h"

#include "cloud/payment/PaymentTransaction.h"
#include "cloud/payment/statemap/IndexOutOfBoundsException.h"
#include "cloud/payment/statemap/TransitionUndefinedException.h"

namespace qcs::payment {

namespace {

// Seconds before a purchase sheet closed without a result is reported as
// pending, and before a failed server call is repeated (the first time).
constexpr float DISMISS_DELAY = 6.0f;
constexpr float RETRY_DELAY = 5.0f;

// Row n must hold id n: stateById and external both use the id as the index.
const statemap::State STATES[] = {
    {"Transaction::Purchasing", 0},     {"Transaction::Pending", 1},        {"Transaction::PendingAccepted", 2},
    {"Transaction::WaitingAccept", 3},  {"Transaction::ClosingPending", 4}, {"Transaction::Confirming", 5},
    {"Transaction::Closed", 6},
};

}  // namespace

PaymentTransactionFSM::PaymentTransactionFSM(PaymentTransaction& owner, int stateId) : m_owner(owner) {
    setState(stateById(stateId));
}

PaymentTransactionFSM::~PaymentTransactionFSM() = default;

const statemap::State& PaymentTransactionFSM::stateById(int id) {
    // The cast lets one comparison catch both ends: -1 becomes a huge unsigned number and is over
    // 6, just as 7 is.
    if (static_cast<unsigned>(id) > static_cast<unsigned>(Closed))
        throw statemap::IndexOutOfBoundsException(id, 0, Closed);
    return STATES[id];
}

void PaymentTransactionFSM::enterCurrentState() {
    enterState(current());
}

void PaymentTransactionFSM::enterState(int id) {
    switch (id) {
        case Pending:
            m_owner.notifyChanged();
            m_owner.reportPending();
            break;
        case PendingAccepted:
        case WaitingAccept: m_owner.notifyChanged(); break;
        case ClosingPending:
            m_owner.notifyChanged();
            m_owner.closePending();
            break;
        case Confirming:
            m_owner.notifyChanged();
            m_owner.confirmTransaction();
            break;
        case Closed: m_owner.finishTransaction(); break;
        default: break;
    }
}

// Leaving one of these states, also to enter it again, drops its timer. Pending has no exit
// action; Accept stops the timer itself.
void PaymentTransactionFSM::exitState(int id) {
    switch (id) {
        case Purchasing:
        case WaitingAccept:
        case ClosingPending:
        case Confirming: m_owner.stopTimer(); break;
        default: break;
    }
}

template <class Actions>
void PaymentTransactionFSM::external(int target, Actions actions) {
    const int from = current();
    // The back-off of repeated server calls lasts while the machine repeats
    // one state; any move on starts it again.
    if (from != target) m_owner.resetRetries();
    exitState(from);
    clearState();
    try {
        actions();
    } catch (...) {
        setState(STATES[target]);
        throw;
    }
    setState(STATES[target]);
    // Entry comes after the new state is set, so the listener can store it and an event sent from
    // the entry action is judged by the new state.
    enterState(target);
}

template <class Actions>
void PaymentTransactionFSM::internal(Actions actions) {
    const statemap::State& same = getState();
    clearState();
    try {
        actions();
    } catch (...) {
        setState(same);
        throw;
    }
    setState(same);
}

void PaymentTransactionFSM::undefinedEvent(const char* event) const {
    throw statemap::TransitionUndefinedException(getState().getName(), event);
}

void PaymentTransactionFSM::Accept() {
    switch (current()) {
        case Pending:
            return external(PendingAccepted, [&] {
                m_owner.updateStatus(PurchaseInfo::PENDING);
                m_owner.stopTimer();
            });
        case WaitingAccept: return external(ClosingPending, [] {});
        default: undefinedEvent("Accept");
    }
}

void PaymentTransactionFSM::Close(PurchaseInfo::PurchaseStatus status) {
    switch (current()) {
        case Pending:
        case Confirming: return external(Closed, [&] { m_owner.updateStatus(status); });
        // The status passed in is not used here; the transaction keeps the one it has.
        case WaitingAccept:
        case ClosingPending: return external(Closed, [] {});
        default: undefinedEvent("Close");
    }
}

void PaymentTransactionFSM::Confirm(PurchaseInfo::PurchaseStatus status, const std::string& purchaseId,
                                    const Data& data) {
    storeResult("Confirm", true, status, purchaseId, data);
}

void PaymentTransactionFSM::Fail(PurchaseInfo::PurchaseStatus status, const std::string& purchaseId,
                                 const Data& data) {
    storeResult("Fail", false, status, purchaseId, data);
}

// In Purchasing a bought result goes on to the server and a failed one closes at once. From
// Pending on, both take the same path: Pending waits for the server's Accept first,
// PendingAccepted goes straight to ClosingPending and does not use the status.
void PaymentTransactionFSM::storeResult(const char* event, bool bought, PurchaseInfo::PurchaseStatus status,
                                        const std::string& purchaseId, const Data& data) {
    auto keep = [&] {
        m_owner.setPurchaseId(purchaseId);
        m_owner.setData(data);
    };
    auto report = [&] {
        m_owner.updateStatus(status);
        keep();
    };
    switch (current()) {
        // Only a purchase goes on to the server; the status was set before.
        case Purchasing: return bought ? external(Confirming, keep) : external(Closed, report);
        case Pending: return external(WaitingAccept, report);
        case PendingAccepted: return external(ClosingPending, keep);
        default: undefinedEvent(event);
    }
}

void PaymentTransactionFSM::ConnectionError() {
    switch (current()) {
        case Pending:
        case Confirming:
            return internal([&] {
                // Started first, so the repeat is due even when the report below throws. The first
                // failure in Confirming waits 5 seconds; Timeout then enters Confirming again,
                // which keeps the count, and a second failure waits 10.
                m_owner.startRetryTimer(RETRY_DELAY);
                m_owner.reportConnectionError();
            });
        case WaitingAccept:
        case ClosingPending: return internal([&] { m_owner.startRetryTimer(RETRY_DELAY); });
        default: undefinedEvent("ConnectionError");
    }
}

void PaymentTransactionFSM::Timeout() {
    switch (current()) {
        case Purchasing: return external(Pending, [] {});
        case Pending: return external(Pending, [] {});
        // Entering WaitingAccept only notifies the listener, so the repeated report has to be sent
        // as an action.
        case WaitingAccept: return external(WaitingAccept, [&] { m_owner.reportPending(); });
        case ClosingPending: return external(ClosingPending, [] {});
        case Confirming: return external(Confirming, [] {});
        case PendingAccepted:
        case Closed: return;
        default: undefinedEvent("Timeout");
    }
}

void PaymentTransactionFSM::UIDismissed() {
    switch (current()) {
        // The store's result may still come after the sheet closes. Within 6 seconds it leaves
        // Purchasing and the exit drops the timer; otherwise Timeout moves on to Pending, which
        // reports the purchase to the server.
        case Purchasing: return internal([&] { m_owner.startTimer(DISMISS_DELAY); });
        default: undefinedEvent("UIDismissed");
    }
}

}  // namespace qcs::payment
