/*
 * Takes purchases from the store's report to the server's verdict and keeps each one on disk until
 * it is settled. onProviderPurchase finds or creates the transaction and fires an event on it; the
 * purchase handler's answers return through onServerVerdict or onPendingVerdict and fire the next
 * one. Status changes reach the listener in posted closures, but the outcome of a finished
 * transaction is held back while its recovery entry cannot be erased. loadTransactions empties the
 * list before it reads the record, so it belongs before the first purchase, and resume then sets
 * the loaded transactions going.
 */
#include "cloud/payment/PaymentQueue.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "cloud/payment/PaymentProvider.h"
#include "cloud/payment/PaymentQueueListener.h"
#include "cloud/payment/PaymentTransaction.h"
#include "cloud/payment/ProviderPurchase.h"
#include "cloud/payment/Purchase.h"
#include "cloud/payment/RecoveryRecord.h"
#include "cloud/payment/WorkerThread.h"
#include "engine/lang/Log.h"

namespace qcs::payment {

using util::JSON;
using FSM = PaymentTransactionFSM;

namespace {

// The states in which a store report may still be attached to a transaction by its product alone.
bool isOpen(int state) {
    return state == FSM::Purchasing || state == FSM::Pending || state == FSM::PendingAccepted ||
           state == FSM::Confirming;
}

// The message goes in as an argument of "%s", so a percent sign in an exception's text is not read
// as a format.
void logError(const char* function, int line, const std::string& message) {
    lang::log::write("PaymentQueue", __FILE__, function, line, lang::log::LEVEL_ERROR, "%s", message.c_str());
}

}  // namespace

PaymentQueue::PaymentQueue(PaymentQueueListener* listener, PaymentProvider* provider,
                           PurchaseHandler* purchaseHandler)
    : m_listener(listener), m_purchaseHandler(purchaseHandler), m_provider(provider) {}

PaymentQueue::~PaymentQueue() = default;

void PaymentQueue::close() {
    // Closures hold the queue by reference count and can run after this. The flag makes late
    // verdicts and settle retries do nothing, and the null listener silences reports already
    // posted.
    m_closed = true;
    m_listener = nullptr;
}

void PaymentQueue::post(std::function<void(PaymentQueueListener&)> report) {
    lang::Ptr<PaymentQueue> self(this);
    postToMain([self, report = std::move(report)] {
        // The listener is looked up when the closure runs, so a close() between posting and
        // running drops the report.
        if (self->m_listener) report(*self->m_listener);
    });
}

void PaymentQueue::send(PaymentTransaction* transaction, const char* event, const std::function<void()>& fire) {
    // An exception from one event is logged and goes no further, so resume still reaches the
    // remaining transactions and a verdict handler still runs to its end.
    try {
        fire();
    } catch (const std::exception& e) {
        logError("send", __LINE__,
                 std::string(event) + " dropped for transaction " + transaction->getId() + ": " + e.what());
    }
}

// Compares addresses, not ids. The verdict handlers use it to ignore an answer for a transaction
// that has left the queue.
bool PaymentQueue::contains(const PaymentTransaction* transaction) const {
    for (const auto& t : m_transactions)
        if (t.get() == transaction) return true;
    return false;
}

void PaymentQueue::loadTransactions() {
    m_transactions.clear();
    JSON record;
    try {
        record = RecoveryRecord::load();
    } catch (const std::exception& e) {
        // With an unreadable record the queue starts empty instead of failing the start.
        logError("loadTransactions", __LINE__, std::string("recovery record not read: ") + e.what());
        return;
    }
    if (!record.isObject()) return;
    for (const auto& [id, value] : record.getObject()) {
        if (id.empty()) continue;
        try {
            // The id enters m_onDisk after the constructor has succeeded, so an entry that throws
            // is not counted as one the queue must erase later.
            m_transactions.push_back(lang::Ptr<PaymentTransaction>(new PaymentTransaction(this, id, value)));
            m_onDisk.insert(id);
        } catch (const std::exception& e) {
            // A damaged entry must not stop every later start: it is kept
            // aside, out of the record, and the others load.
            logError("loadTransactions", __LINE__, "recovery entry " + id + " set aside: " + e.what());
            // Setting aside writes to the disk and can fail too; that is logged, and the loop goes
            // on to the next entry.
            try {
                RecoveryRecord::setAside(id, value, e.what());
            } catch (const std::exception& write) {
                logError("loadTransactions", __LINE__, std::string("recovery record not written: ") + write.what());
            }
        }
    }
}

void PaymentQueue::resume() {
    // Works on a copy, so that an event which adds or removes transactions cannot invalidate the
    // loop.
    std::vector<lang::Ptr<PaymentTransaction>> transactions = m_transactions;
    for (const auto& t : transactions) send(t.get(), "Timeout", [&] { t->Timeout(); });
    lang::Ptr<PaymentQueue> self(this);
    // Readiness is announced from this answer, through onPurchaseLimit, and not when resume
    // returns.
    m_purchaseHandler->fetchAvailableLimit([self](float limit) { self->onPurchaseLimit(limit); });
}

void PaymentQueue::onPurchaseLimit(float limit) {
    m_purchaseLimit = limit;
    // A limit of 5.0 reports true; 0 or a negative limit reports false.
    const bool within = limit > 0.0f;
    post([within](PaymentQueueListener& l) { l.onPaymentQueueReady(within); });
}

std::string PaymentQueue::purchase(PaymentProvider* provider, const catalog::Product& product) {
    lang::Ptr<PaymentTransaction> transaction(new PaymentTransaction(this, provider->getId(), product));
    // Queued before the store is asked, so that a report made inside provider->purchase already
    // finds this transaction.
    m_transactions.push_back(transaction);
    std::string id = provider->purchase(transaction.get());
    // An empty answer leaves the transaction the id it was created with.
    if (!id.empty()) transaction->setId(id);
    return transaction->getId();
}

void PaymentQueue::onTransactionChanged(PaymentTransaction* transaction) {
    try {
        RecoveryRecord::put(transaction->getId(), transaction->toJSON());
        // Reached when the write succeeded. An id that never gets here lets finishTransaction go
        // on although its erase fails, since there is no entry to come back.
        m_onDisk.insert(transaction->getId());
    } catch (const std::exception& e) {
        logError("onTransactionChanged", __LINE__, std::string("recovery record not written: ") + e.what());
    }
}

void PaymentQueue::finishTransaction(PaymentTransaction* transaction) {
    if (m_provider) {
        try {
            // The store is told first. If it throws, the transaction is still settled here,
            // because the server's verdict does not depend on it.
            m_provider->finishTransaction(transaction);
        } catch (const std::exception& e) {
            logError("finishTransaction", __LINE__, std::string("provider failed to finish: ") + e.what());
        }
    } else {
        lang::log::write("PaymentQueue", __FILE__, "finishTransaction", __LINE__, lang::log::LEVEL_ERROR,
                         "provider '%s' not found", transaction->getProvider().c_str());
    }
    lang::Ptr<PaymentQueue> self(this);
    lang::Ptr<PaymentTransaction> held(transaction);
    // Now, before the outcome posted meanwhile is delivered: an entry left
    // on the disk would be verified, and told, once more at the next start.
    // (One that never reached the disk brings nothing back.)
    if (!eraseRecord(transaction) && m_onDisk.count(transaction->getId())) {
        // The transaction stays in m_transactions as well, so a repeated store report still
        // matches it instead of opening a new one.
        m_unsettled.push_back(held);
        scheduleSettle();
        return;
    }
    m_onDisk.erase(transaction->getId());
    // Removal waits for a later main-thread task, so code that is walking m_transactions when an
    // event ends up here keeps a valid list. The closure keeps the transaction alive until then.
    postToMain([self, held] { self->removeTransaction(held); });
}

// Turns a failed erase into false, so that finishTransaction can park the transaction and
// retrySettle can leave it for the next round.
bool PaymentQueue::eraseRecord(PaymentTransaction* transaction) {
    try {
        RecoveryRecord::erase(transaction->getId());
        return true;
    } catch (const std::exception& e) {
        logError("finishTransaction", __LINE__,
                 "recovery entry of transaction " + transaction->getId() +
                     " not erased, its outcome is told once it is: " + e.what());
        return false;
    }
}

bool PaymentQueue::isUnsettled(const PaymentTransaction* transaction) const {
    for (const auto& t : m_unsettled)
        if (t.get() == transaction) return true;
    return false;
}

void PaymentQueue::scheduleSettle() {
    // One timer serves all waiting transactions: if three fail to erase within one interval, a
    // single retry handles the three.
    if (m_settleScheduled) return;
    m_settleScheduled = true;
    lang::Ptr<PaymentQueue> self(this);
    lang::event::enqueue(SETTLE_RETRY_SECONDS, [self] {
        // Cleared before the retry, because retrySettle may need to schedule the next round and
        // would otherwise be turned away.
        self->m_settleScheduled = false;
        self->retrySettle();
    });
}

void PaymentQueue::retrySettle() {
    // Closed, the entries stay for the next start, which tells them.
    if (m_closed) return;
    // A copy, since m_unsettled shrinks inside the loop.
    const std::vector<lang::Ptr<PaymentTransaction>> unsettled = m_unsettled;
    for (const auto& t : unsettled) {
        if (!eraseRecord(t.get())) continue;
        // The transaction leaves all the lists before its reports are told, so a listener that
        // calls back into the queue finds it gone.
        m_onDisk.erase(t->getId());
        m_unsettled.erase(std::find(m_unsettled.begin(), m_unsettled.end(), t));
        removeTransaction(t);
        // The reports are taken out of m_heldReports before the listener is called, so that a call
        // back into the queue cannot disturb the iteration. With A1, B1, A2 held and A erased, A1
        // and A2 are told in that order and B1 stays.
        std::vector<Purchase> reports;
        for (auto it = m_heldReports.begin(); it != m_heldReports.end();) {
            if (it->first == t) {
                reports.push_back(it->second);
                it = m_heldReports.erase(it);
            } else {
                ++it;
            }
        }
        for (const Purchase& purchase : reports)
            if (m_listener) m_listener->onTransactionUpdated(purchase);
    }
    // Covers the transactions whose erase failed again as well as those that joined during the
    // loop.
    if (!m_unsettled.empty()) scheduleSettle();
}

void PaymentQueue::removeTransaction(const lang::Ptr<PaymentTransaction>& transaction) {
    for (auto it = m_transactions.begin(); it != m_transactions.end(); ++it)
        if (*it == transaction) {
            m_transactions.erase(it);
            break;
        }
}

// Chooses which handler receives the server's answer: true for the report that a purchase is
// pending, false for a request whose answer settles it. The closure keeps the queue alive until
// the handler lets it go.
PurchaseHandler::VerdictCallback PaymentQueue::verdictCallback(bool pending) {
    lang::Ptr<PaymentQueue> self(this);
    if (pending)
        return [self](lang::Ptr<PaymentTransaction> t, TransactionStatus verdict, float limit) {
            self->onPendingVerdict(t, verdict, limit);
        };
    return [self](lang::Ptr<PaymentTransaction> t, TransactionStatus verdict, float limit) {
        self->onServerVerdict(t, verdict, limit);
    };
}

void PaymentQueue::confirmTransaction(PaymentTransaction* transaction) {
    m_purchaseHandler->verify(transaction, verdictCallback(false));
}

void PaymentQueue::reportPending(PaymentTransaction* transaction) {
    m_purchaseHandler->pending(transaction, verdictCallback(true));
}

// Ends a purchase the server knows as pending. A failed or cancelled one is withdrawn with
// failPending and any other status is confirmed; both answers go to onServerVerdict, which closes
// the transaction or has it try again.
void PaymentQueue::closePending(PaymentTransaction* transaction) {
    const PurchaseInfo::PurchaseStatus status = transaction->getStatus();
    if (status == PurchaseInfo::FAILED || status == PurchaseInfo::CANCELLED)
        m_purchaseHandler->failPending(transaction, verdictCallback(false));
    else
        m_purchaseHandler->confirm(transaction, verdictCallback(false));
}

void PaymentQueue::onServerVerdict(const lang::Ptr<PaymentTransaction>& transaction, TransactionStatus verdict,
                                   float limit) {
    // The limit is taken over even when the transaction is gone or the queue is closed, as it does
    // not belong to one purchase.
    m_purchaseLimit = limit;
    if (m_closed || !contains(transaction.get())) return;
    PaymentTransaction* t = transaction.get();
    switch (verdict) {
        case ACCEPTED:
            // Close passes on the stored status. A purchase accepted after a failed attempt still
            // carries CONNECTION_ERROR, which would be announced as its outcome; PURCHASED
            // replaces it, while RESTORED, for example, is kept.
            if (t->getStatus() == PurchaseInfo::CONNECTION_ERROR) t->setStatus(PurchaseInfo::PURCHASED);
            send(t, "Close", [&] { t->Close(t->getStatus()); });
            if (limit <= 0.0f) post([](PaymentQueueListener& l) { l.onPurchaseLimitExceeded(); });
            break;
        case RETRY_LATER:
        case TOO_MANY_REQUESTS:
            // The server has not judged the purchase: ask again later.
            send(t, "ConnectionError", [&] { t->ConnectionError(); });
            break;
        // Any verdict not named above closes the purchase as failed, unlike onPendingVerdict,
        // where an unnamed verdict accepts.
        default: send(t, "Close", [&] { t->Close(PurchaseInfo::FAILED); }); break;
    }
}

void PaymentQueue::onPendingVerdict(const lang::Ptr<PaymentTransaction>& transaction, TransactionStatus verdict,
                                    float limit) {
    m_purchaseLimit = limit;
    if (m_closed || !contains(transaction.get())) return;
    PaymentTransaction* t = transaction.get();
    switch (verdict) {
        // Only an explicit rejection ends a pending purchase here.
        case REJECTED: send(t, "Close", [&] { t->Close(PurchaseInfo::FAILED); }); break;
        case RETRY_LATER:
        case TOO_MANY_REQUESTS: send(t, "ConnectionError", [&] { t->ConnectionError(); }); break;
        default:
            // Acceptance does not close the transaction: the server has noted it as pending, and
            // the final result comes later through closePending.
            send(t, "Accept", [&] { t->Accept(); });
            if (limit <= 0.0f) post([](PaymentQueueListener& l) { l.onPurchaseLimitExceeded(); });
            break;
    }
}

void PaymentQueue::onStatusChanged(PaymentTransaction* transaction) {
    // The fields are copied now, because the transaction may have moved on by the time the closure
    // runs.
    Purchase purchase(transaction->getStatus(), transaction->getProduct().getId(), transaction->getId(),
                      transaction->getReceiptId(), transaction->getPurchaseId(), transaction->getVoucherId());
    lang::Ptr<PaymentQueue> self(this);
    lang::Ptr<PaymentTransaction> held(transaction);
    postToMain([self, held, purchase] {
        // Finished, and its entry still on the disk: told once it is erased.
        // Meanwhile it is told as waiting (the status of a purchase the
        // server has not judged), once.
        if (self->isUnsettled(held.get())) {
            // Computed before the report is added, or it would never be true. If PURCHASED arrives
            // while the entry cannot be erased, the listener hears CONNECTION_ERROR now and
            // PURCHASED after the erase; a second held report adds no further notice.
            const bool first = std::none_of(self->m_heldReports.begin(), self->m_heldReports.end(),
                                            [&](const auto& r) { return r.first == held; });
            self->m_heldReports.emplace_back(held, purchase);
            if (first && self->m_listener)
                self->m_listener->onTransactionUpdated(Purchase(PurchaseInfo::CONNECTION_ERROR, purchase.getProductId(),
                                                                purchase.getTransactionId(), purchase.getReceiptId(),
                                                                purchase.getPurchaseId(), purchase.getVoucherId()));
            return;
        }
        if (self->m_listener) self->m_listener->onTransactionUpdated(purchase);
    });
}

void PaymentQueue::onProviderPurchaseUIDismissed(PaymentProvider* provider, const std::string& productId) {
    const std::string providerId = provider->getId();
    // The dismissal names no transaction, so the earliest queued one that is still purchasing this
    // product is taken.
    for (const auto& t : m_transactions)
        if (t->getStateId() == FSM::Purchasing && t->getProvider() == providerId &&
            t->getProduct().getId() == productId) {
            send(t.get(), "UIDismissed", [&] { t->UIDismissed(); });
            return;
        }
    lang::log::write("PaymentQueue", __FILE__, "onProviderPurchaseUIDismissed", __LINE__, lang::log::LEVEL_WARNING,
                     "onProviderPurchaseUIDismissed: transaction (%s, %s) not found", providerId.c_str(),
                     productId.c_str());
}

void PaymentQueue::onProviderPurchase(PaymentProvider* provider, const ProviderPurchase& purchase) {
    const std::string providerId = provider->getId();
    const std::string& purchaseId = purchase.getPurchaseId();
    lang::Ptr<PaymentTransaction> found;
    bool matched = false;
    // When the report carries the queue's own id, that id alone decides. Without a match the
    // product is not tried, and a new transaction is made below.
    if (provider->reportsTransactionId() && !purchaseId.empty()) {
        for (const auto& t : m_transactions)
            if (t->getId() == purchaseId && t->getProvider() == providerId) {
                // A repeated report for a transaction that is no longer open is dropped, so it is
                // not confirmed again.
                if (!isOpen(t->getStateId())) return;
                found = t;
                matched = true;
                break;
            }
    } else {
        // A report without a purchase id (a failure) matches by product
        // only: an empty id would match any transaction the store never saw.
        if (!purchaseId.empty())
            for (const auto& t : m_transactions)
                if (t->getPurchaseId() == purchaseId && t->getProvider() == providerId) {
                    found = t;
                    break;
                }
        // Falls back to the earliest open transaction for the same provider and product. The
        // search by purchase id above does not ask for an open state; this one must, or a finished
        // purchase would absorb the report of a new one.
        if (!found)
            for (const auto& t : m_transactions)
                if (isOpen(t->getStateId()) && t->getProvider() == providerId &&
                    t->getProduct().getId() == purchase.getProduct().getId()) {
                    found = t;
                    break;
                }
        matched = static_cast<bool>(found);
    }
    if (!matched) {
        // A report the queue cannot place gets a transaction of its own, as with a purchase
        // restored from the store, so that it is verified like one started here.
        found = lang::Ptr<PaymentTransaction>(new PaymentTransaction(this, providerId, purchase.getProduct()));
        m_transactions.push_back(found);
    } else if (found->getStateId() == FSM::Confirming) {
        // The server's verdict is awaited and announces the outcome: telling
        // the stored status again now (a store repeats its reports after a
        // restart) would tell a purchase before the server took it, and
        // twice.
        lang::log::write("PaymentQueue", __FILE__, "onProviderPurchase", __LINE__, lang::log::LEVEL_DEBUG,
                         "report for transaction %s while it is confirmed: left to the verdict",
                         found->getId().c_str());
        return;
    }
    PaymentTransaction* t = found.get();
    const PurchaseInfo::PurchaseStatus s = purchase.getStatus();
    // Set before the event fires, so that code run by the event already sees the reported status.
    // PENDING fires no event here and is just announced; a status that is neither pending,
    // purchased nor restored goes to Fail.
    t->setStatus(s);
    if (s == PurchaseInfo::PURCHASED || s == PurchaseInfo::RESTORED)
        send(t, "Confirm", [&] { t->Confirm(s, purchaseId, purchase.getData()); });
    else if (s == PurchaseInfo::PENDING)
        onStatusChanged(t);
    else
        send(t, "Fail", [&] { t->Fail(s, purchaseId, purchase.getData()); });
}

}  // namespace qcs::payment
