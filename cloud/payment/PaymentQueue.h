#pragma once

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cloud/payment/PaymentProviderPurchaseListener.h"
#include "cloud/payment/PaymentTransactionListener.h"
#include "cloud/payment/Purchase.h"
#include "cloud/payment/PurchaseHandler.h"
#include "cloud/payment/TransactionStatus.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace qcs::catalog {
class Product;
}

namespace qcs::payment {

class PaymentProvider;
class PaymentQueueListener;
class PaymentTransaction;
class ProviderPurchase;

// Every purchase that is not settled yet, from the moment the player buys
// until the store and the cloud agree on it, across restarts: the queue is
// the listener of its transactions' state machines (server steps through
// the purchase handler, finishing with the provider, the recovery record)
// and the provider's purchase listener. Main thread.
//
// The events it sends come from outside (store reports, server verdicts
// that may arrive late or twice), so an event that a transaction's state
// does not take is logged and dropped; a recovery entry that no longer
// reads as a transaction is set aside at load. Verdicts that are no
// judgement on the purchase (retry later, too many requests) repeat the
// server step after the transaction's back-off.
//
// A finished transaction's recovery entry is erased before its outcome
// reaches the listener: while the erase of an entry that reached the disk
// fails (a disk that filled meanwhile) the transaction
// stays, its reports are held (it is told as CONNECTION_ERROR, waiting,
// instead) and the erase is tried again every SETTLE_RETRY_SECONDS; a run
// that ends meanwhile leaves the entry, which the next start verifies and
// reports. So an outcome is told once.
class PaymentQueue : public lang::Object, public PaymentTransactionListener, public PaymentProviderPurchaseListener {
public:
    PaymentQueue(PaymentQueueListener* listener, PaymentProvider* provider, PurchaseHandler* purchaseHandler);
    ~PaymentQueue() override;

    // Replaces the list by the transactions of the recovery record, in id order.
    void loadTransactions();
    // After the provider's initialization: Timeout to every transaction, then
    // the purchase limit is fetched and onPaymentQueueReady posted.
    void resume();
    // Starts a purchase; the new transaction's id.
    std::string purchase(PaymentProvider* provider, const catalog::Product& product);
    float getPurchaseLimit() const { return m_purchaseLimit; }
    const std::vector<lang::Ptr<PaymentTransaction>>& getTransactions() const { return m_transactions; }
    // The owner goes away: reports still posted reach nobody.
    void close();

    static constexpr float SETTLE_RETRY_SECONDS = 5.0f;

    // PaymentTransactionListener
    void onTransactionChanged(PaymentTransaction* transaction) override;
    void finishTransaction(PaymentTransaction* transaction) override;
    void confirmTransaction(PaymentTransaction* transaction) override;
    void reportPending(PaymentTransaction* transaction) override;
    void closePending(PaymentTransaction* transaction) override;
    void onStatusChanged(PaymentTransaction* transaction) override;

    // PaymentProviderPurchaseListener
    void onProviderPurchaseUIDismissed(PaymentProvider* provider, const std::string& productId) override;
    void onProviderPurchase(PaymentProvider* provider, const ProviderPurchase& purchase) override;

    // The purchase handler's callbacks.
    void onPurchaseLimit(float limit);
    void onServerVerdict(const lang::Ptr<PaymentTransaction>& transaction, TransactionStatus verdict, float limit);
    void onPendingVerdict(const lang::Ptr<PaymentTransaction>& transaction, TransactionStatus verdict, float limit);

private:
    void removeTransaction(const lang::Ptr<PaymentTransaction>& transaction);
    // Erases a finished transaction's recovery entry; false (logged) when
    // it did not reach the disk.
    bool eraseRecord(PaymentTransaction* transaction);
    bool isUnsettled(const PaymentTransaction* transaction) const;
    void scheduleSettle();
    void retrySettle();
    bool contains(const PaymentTransaction* transaction) const;
    // Sends one event; an event the state does not take, or any failure of
    // its actions, is logged and dropped.
    void send(PaymentTransaction* transaction, const char* event, const std::function<void()>& fire);
    PurchaseHandler::VerdictCallback verdictCallback(bool pending);
    void post(std::function<void(PaymentQueueListener&)> report);

    PaymentQueueListener* m_listener;
    lang::Ptr<PurchaseHandler> m_purchaseHandler;
    lang::Ptr<PaymentProvider> m_provider;
    std::vector<lang::Ptr<PaymentTransaction>> m_transactions;
    float m_purchaseLimit = 300.0f;
    bool m_closed = false;
    // Finished transactions whose recovery entry is not erased yet, and the
    // reports held for them.
    std::vector<lang::Ptr<PaymentTransaction>> m_unsettled;
    std::vector<std::pair<lang::Ptr<PaymentTransaction>, Purchase>> m_heldReports;
    bool m_settleScheduled = false;
    // The ids whose recovery entry reached the disk (written, or loaded).
    std::set<std::string> m_onDisk;
};

}  // namespace qcs::payment
