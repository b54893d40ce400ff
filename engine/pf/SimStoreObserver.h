#pragma once

#include <string>
#include <vector>

#include "engine/lang/Ptr.h"
#include "engine/pf/SimTransaction.h"

namespace pf {

// Observes the simulated store's payment queue (main thread).
class SimStoreObserver {
public:
    virtual void paymentQueueUpdatedTransactions(const std::vector<lang::Ptr<SimTransaction>>& transactions) = 0;
    virtual void paymentQueueRestoreCompletedTransactionsFinished() = 0;
    // The restore could not be run (the store's error code).
    virtual void paymentQueueRestoreCompletedTransactionsFailed(int error) { (void)error; }

protected:
    ~SimStoreObserver() = default;
};

}  // namespace pf
