#pragma once

#include <string>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/pf/Commerce.h"
#include "engine/pf/SimStoreObserver.h"

namespace pf {

// Observes the store's payment queue for the commerce implementation: keeps
// the items' quantities and receipts and tells the listener every outcome.
// A transaction is finished only after the listener was told and returned
// normally, so a purchase whose delivery failed comes again at the next
// start instead of being lost.
class MyStoreObserver : public lang::Object, public SimStoreObserver {
public:
    void setCommerce(Commerce::CommerceImpl* commerce) { m_storage = commerce; }
    // The store whose queue it observes (not owned).
    void setStore(SimStore* store) { m_store = store; }

    void paymentQueueUpdatedTransactions(const std::vector<lang::Ptr<SimTransaction>>& transactions) override;
    void paymentQueueRestoreCompletedTransactionsFinished() override;

    void completeTransaction(const lang::Ptr<SimTransaction>& transaction);
    void restoreTransaction(const lang::Ptr<SimTransaction>& transaction);
    void failedTransaction(const lang::Ptr<SimTransaction>& transaction);

    // An alert with the error as its title and one "OK" button.
    void showErrorDialog(const std::string& description);
    void showErrorDialog(const std::string& title, const std::string& message);

    // The store's error code as the listener's error.
    static int errorValue(int code);

private:
    void setQuantity(const std::string& productIdentifier, int quantity);
    // Tells the listener; false when it threw (logged).
    bool tell(const std::string& productIdentifier, int status, int error);

    void finish(const lang::Ptr<SimTransaction>& transaction);

    Commerce::CommerceImpl* m_storage = nullptr;
    SimStore* m_store = nullptr;
};

}  // namespace pf
