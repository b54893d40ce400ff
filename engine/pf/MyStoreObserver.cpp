/*
 * Routes each transaction the queue reports to a handler chosen by its state. The handler records
 * quantity and receipt with the commerce implementation, tells the listener through tell(), and
 * gives the transaction back to the store through finish(). For purchases and restores the result
 * of tell() decides whether finish() runs.
 */
#include "engine/pf/MyStoreObserver.h"

#include "engine/lang/Log.h"
#include "engine/pf/AlertBox.h"
#include "engine/pf/SimStore.h"

namespace pf {

// Codes 1 to 4 pass through unchanged: 3 stays 3, while 0, 5 or -1 become OTHER_FAILURE.
int MyStoreObserver::errorValue(int code) {
    return code >= 1 && code <= 4 ? code : CommerceListener::OTHER_FAILURE;
}

void MyStoreObserver::paymentQueueUpdatedTransactions(const std::vector<lang::Ptr<SimTransaction>>& transactions) {
    for (const lang::Ptr<SimTransaction>& t : transactions) {
        switch (t->state) {
            case SimTransaction::PURCHASED:
                completeTransaction(t);
                break;
            case SimTransaction::FAILED:
                failedTransaction(t);
                break;
            case SimTransaction::RESTORED:
                restoreTransaction(t);
                break;
            // A transaction in another state is neither reported nor finished here.
            default:
                break;
        }
    }
}

void MyStoreObserver::setQuantity(const std::string& productIdentifier, int quantity) {
    if (!m_storage) return;
    if (CommerceItem* item = m_storage->findItem(productIdentifier)) item->quantity = quantity;
}

bool MyStoreObserver::tell(const std::string& productIdentifier, int status, int error) {
    // With nobody to tell, the outcome counts as told, so the transaction is still finished.
    if (!m_storage || !m_storage->listener) return true;
    try {
        m_storage->listener->onCommerceEvent(productIdentifier, status, error);
        return true;
    } catch (const std::exception& e) {
        lang::log::write("Commerce", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "A store transaction stays unfinished: its listener failed: %s", e.what());
        return false;
    }
}

void MyStoreObserver::completeTransaction(const lang::Ptr<SimTransaction>& t) {
    std::string id = t->productIdentifier;
    std::vector<char> receipt;
    if (t->state == SimTransaction::PURCHASED) receipt = t->receipt;
    // Quantity and receipt are stored before the listener is called, so that it finds them in
    // place when it handles the event.
    setQuantity(id, t->quantity);
    if (m_storage) m_storage->setReceipt(id, receipt);
    if (tell(id, CommerceListener::SUCCESS, CommerceListener::NO_ERROR)) finish(t);
}

void MyStoreObserver::restoreTransaction(const lang::Ptr<SimTransaction>& t) {
    // Product and quantity come from the original purchase when there is one, but the transaction
    // finished below is t itself.
    const SimTransaction& original = t->originalTransaction ? *t->originalTransaction : *t;
    std::string id = original.productIdentifier;
    setQuantity(id, original.quantity);
    if (m_storage) m_storage->setReceipt(id, {});
    if (tell(id, CommerceListener::RESTORED, CommerceListener::NO_ERROR)) finish(t);
}

void MyStoreObserver::failedTransaction(const lang::Ptr<SimTransaction>& t) {
    int error = errorValue(t->errorCode);
    // A cancelled payment brings up no dialog, yet the listener still hears of it.
    if (t->errorCode != CommerceListener::PAYMENT_CANCELLED)
        showErrorDialog(t->errorMessage.empty() ? SimStore::describeError(t->errorCode) : t->errorMessage);
    // The product's identifier goes along, so that a pending purchase can be matched.
    tell(t->productIdentifier, CommerceListener::FAILURE, error);
    finish(t);
}

void MyStoreObserver::finish(const lang::Ptr<SimTransaction>& t) {
    if (m_store) m_store->finishTransaction(t);
}

void MyStoreObserver::paymentQueueRestoreCompletedTransactionsFinished() {
    // No transaction belongs to this event, so the identifier is empty and the result of tell()
    // has nothing to decide.
    tell("", CommerceListener::SUCCESS, CommerceListener::NO_ERROR);
}

void MyStoreObserver::showErrorDialog(const std::string& description) {
    showErrorDialog(description, "");
}

void MyStoreObserver::showErrorDialog(const std::string& title, const std::string& message) {
    lang::Ptr<AlertBox> box(new AlertBox);
    box->setButtons({"OK"});
    box->show(title, message, 5, nullptr);
}

}  // namespace pf
