#pragma once

#include <map>
#include <string>
#include <vector>

#include "cloud/payment/PurchaseInfo.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/SimStore.h"
#include "engine/pf/SimStoreObserver.h"
#include "engine/pf/SimTransaction.h"

namespace qcs::payment {

class StorePaymentProvider;

// Observes the store's payment queue for the provider: keeps every store
// transaction that is not purchasing until it is finished, and passes the
// updates on. The provider owns it and detaches it before going away. Main
// thread.
class StoreKitObserver final : public pf::SimStoreObserver {
public:
    StoreKitObserver(StorePaymentProvider* provider, pf::SimStore* store);
    void detach() { m_provider = nullptr; }

    void paymentQueueUpdatedTransactions(const std::vector<lang::Ptr<pf::SimTransaction>>& transactions) override;
    void paymentQueueRestoreCompletedTransactionsFinished() override;
    void paymentQueueRestoreCompletedTransactionsFailed(int error) override;

    void successfulTransaction(const lang::Ptr<pf::SimTransaction>& transaction, PurchaseInfo::PurchaseStatus status);
    void failedTransaction(const lang::Ptr<pf::SimTransaction>& transaction);
    // Finishes the store transaction of that id, and only that one; an id
    // it does not know is logged and finishes nothing.
    void finishTransaction(const std::string& storeTransactionId);

    const std::map<std::string, lang::Ptr<pf::SimTransaction>>& getPendingTransactions() const {
        return m_pendingTransactions;
    }

private:
    StorePaymentProvider* m_provider;
    pf::SimStore* m_store;  // the provider's, which outlives this observer
    std::map<std::string, lang::Ptr<pf::SimTransaction>> m_pendingTransactions;
};

}  // namespace qcs::payment
