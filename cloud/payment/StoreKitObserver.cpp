/*
 * Turns the store's transaction updates into purchase reports for the provider and keeps each
 * transaction until it is finished. An update is stored first, then reported with a status derived
 * from its state. Failed transactions are finished here right after the report; the others wait
 * for a finishTransaction call. After detach the reports stop, but the bookkeeping and the
 * finishing go on.
 */
#include "cloud/payment/StoreKitObserver.h"

#include "cloud/payment/StorePaymentProvider.h"
#include "engine/lang/Log.h"

namespace qcs::payment {

StoreKitObserver::StoreKitObserver(StorePaymentProvider* provider, pf::SimStore* store)
    : m_provider(provider), m_store(store) {}

void StoreKitObserver::paymentQueueUpdatedTransactions(
    const std::vector<lang::Ptr<pf::SimTransaction>>& transactions) {
    for (const lang::Ptr<pf::SimTransaction>& t : transactions) {
        if (!t) continue;
        // Stored before the report, because the report may lead straight back to
        // finishTransaction, which looks here first. A later update with the same identifier, such
        // as a deferred purchase that completes, replaces the entry.
        if (t->state != StorePaymentProvider::PURCHASING) m_pendingTransactions[t->identifier] = t;
        switch (t->state) {
            case StorePaymentProvider::PURCHASED:
                successfulTransaction(t, PurchaseInfo::PURCHASED);
                break;
            case StorePaymentProvider::FAILED:
                failedTransaction(t);
                break;
            case StorePaymentProvider::RESTORED:
                successfulTransaction(t, PurchaseInfo::RESTORED);
                break;
            case StorePaymentProvider::DEFERRED:
                successfulTransaction(t, PurchaseInfo::PENDING);
                break;
            // Purchasing ends here unreported, and so does a state not listed above, though the
            // latter has been kept in the map.
            default:
                break;
        }
    }
}

void StoreKitObserver::paymentQueueRestoreCompletedTransactionsFinished() {
    if (m_provider) m_provider->storeRestoreFinished();
}

void StoreKitObserver::paymentQueueRestoreCompletedTransactionsFailed(int) {
    if (m_provider) m_provider->storeRestoreFailed();
}

void StoreKitObserver::successfulTransaction(const lang::Ptr<pf::SimTransaction>& transaction,
                                             PurchaseInfo::PurchaseStatus status) {
    if (m_provider) m_provider->storePurchaseDone(transaction, status);
}

void StoreKitObserver::failedTransaction(const lang::Ptr<pf::SimTransaction>& transaction) {
    const PurchaseInfo::PurchaseStatus status = transaction->errorCode == StorePaymentProvider::PAYMENT_CANCELLED
                                                    ? PurchaseInfo::CANCELLED
                                                    : PurchaseInfo::FAILED;
    // Reported before it is finished, so the transaction is still in the map while the provider
    // handles it.
    if (m_provider) m_provider->storePurchaseDone(transaction, status);
    // Nothing is owed for a failed payment: the store may forget it now
    // (unless the report already had it finished).
    if (m_pendingTransactions.count(transaction->identifier)) finishTransaction(transaction->identifier);
}

void StoreKitObserver::finishTransaction(const std::string& storeTransactionId) {
    if (storeTransactionId.empty()) return;  // a purchase the store never took
    auto it = m_pendingTransactions.find(storeTransactionId);
    if (it != m_pendingTransactions.end()) {
        // This handle keeps the transaction alive past the erase, along with the id argument,
        // which may refer to the string inside it. Erasing first means a nested call for the same
        // id no longer finds the entry.
        lang::Ptr<pf::SimTransaction> transaction = it->second;
        m_pendingTransactions.erase(it);
        m_store->finishTransaction(transaction);
        return;
    }
    // Only the transaction asked for is ever finished: finishing others
    // would drop purchases the server has not confirmed yet, which the store
    // would then never deliver again.
    for (const lang::Ptr<pf::SimTransaction>& t : m_store->getTransactions())
        if (t->identifier == storeTransactionId) {
            // Returns at once, since finishing may change the list being walked.
            m_store->finishTransaction(t);
            return;
        }
    lang::log::write("StoreKitObserver", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                     "finishTransaction: lost transaction '%s' (nothing finished)", storeTransactionId.c_str());
}

}  // namespace qcs::payment
