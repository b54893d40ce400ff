/*
 * Turns the payment broker's answers into verdicts on purchases. Each operation takes what it
 * needs from the transaction, sends it through the broker and passes a callback made by bind,
 * which leads to onBrokerResponse. That method writes the receipt and voucher ids back into the
 * transaction, updates the shared limit and then reports. The limit query takes a path of its own
 * through onAvailableLimit and judges nothing.
 */
#include "cloud/payment/CloudPurchaseHandler.h"

#include <cstdint>

#include "cloud/payment/PaymentTransaction.h"

namespace qcs::payment {

using util::JSON;

CloudPurchaseHandler::CloudPurchaseHandler(PaymentBroker* broker) : m_broker(broker) {}

// The lambda captures counted references, not the raw pointers, because the answer arrives after
// the caller has returned and both objects must still exist then. Only pending() passes true, so a
// 200 with a null answer to any other request still goes through onBrokerResponse and is rejected.
PaymentBroker::Callback CloudPurchaseHandler::bind(PaymentTransaction* transaction,
                                                   const VerdictCallback& callback, bool pending) {
    lang::Ptr<CloudPurchaseHandler> self(this);
    lang::Ptr<PaymentTransaction> held(transaction);
    return [self, held, callback, pending](int status, const JSON& answer) {
        if (pending && status == 200 && answer.isNull()) {
            // Nothing was asked of the server: the pending purchase waits for
            // the store's result instead of closing as failed.
            if (callback) callback(held, ACCEPTED, self->m_availableLimit);
            return;
        }
        self->onBrokerResponse(status, answer, held, callback);
    };
}

void CloudPurchaseHandler::fetchAvailableLimit(const LimitCallback& callback) {
    lang::Ptr<CloudPurchaseHandler> self(this);
    m_broker->getAvailableLimit(
        [self, callback](int status, const JSON& answer) { self->onAvailableLimit(status, answer, callback); });
}

void CloudPurchaseHandler::verify(PaymentTransaction* transaction, const VerdictCallback& callback) {
    m_broker->verify(transaction->getProvider(), transaction->getProduct().getProductToken(),
                     transaction->getData(), bind(transaction, callback, false));
}

void CloudPurchaseHandler::pending(PaymentTransaction* transaction, const VerdictCallback& callback) {
    m_broker->pending(transaction->getProvider(), transaction->getProduct().getProductToken(),
                      bind(transaction, callback, true));
}

// Confirming and failing a pending purchase name it by receipt id, not by product token.
// onBrokerResponse stores that id when an answer carries one, so an earlier answer has to be
// handled before this request can use its id.
void CloudPurchaseHandler::confirm(PaymentTransaction* transaction, const VerdictCallback& callback) {
    m_broker->confirm(transaction->getProvider(), transaction->getReceiptId(), transaction->getData(),
                      bind(transaction, callback, false));
}

void CloudPurchaseHandler::failPending(PaymentTransaction* transaction, const VerdictCallback& callback) {
    m_broker->failPending(transaction->getProvider(), transaction->getReceiptId(),
                          bind(transaction, callback, false));
}

void CloudPurchaseHandler::onBrokerResponse(int status, const JSON& answer,
                                            const lang::Ptr<PaymentTransaction>& transaction,
                                            const VerdictCallback& callback) {
    TransactionStatus verdict = RETRY_LATER;
    if (status == 429) {
        verdict = TOO_MANY_REQUESTS;
    } else if (status == 200) {
        // A 200 counts as a refusal until the receipt says otherwise, so a missing receipt, a
        // missing status or an unknown status all end as REJECTED.
        verdict = REJECTED;
        if (answer.hasObject("receipt")) {
            const JSON& receipt = answer.get("receipt");
            const std::string state = receipt.hasString("status") ? receipt.getString("status") : std::string();
            if (state == "Purchased" || state == "PendingConfirmed")
                verdict = ACCEPTED;
            else if (state == "Initialized")
                verdict = RETRY_LATER;
            // The ids are stored whatever the verdict is, and before the callback runs, so the
            // callback already sees them on the transaction.
            if (receipt.hasString("receiptId")) transaction->setReceiptId(receipt.getString("receiptId"));
        }
        if (answer.hasObject("voucher")) {
            const JSON& voucher = answer.get("voucher");
            if (voucher.hasString("id")) transaction->setVoucherId(voucher.getString("id"));
        }
        // An answer without a numeric limit leaves the last known one in place.
        if (answer.hasNumber("availableLimit")) m_availableLimit = answer.getFloat("availableLimit");
    } else if (status == 401 || status == 403 || status == 408) {
        // An expired login, a refusal of the moment or a time-out: no verdict
        // on the purchase, which must not close as failed after it was paid.
        verdict = RETRY_LATER;
    } else {
        // The unsigned subtraction tests both ends of the range at once. 404 gives 204 and is
        // rejected; 500 gives 300 and is retried; -1 wraps round to 4294967095, far above 229, and
        // is retried too.
        verdict = static_cast<uint32_t>(status) - 200u > 229u ? RETRY_LATER : REJECTED;
    }
    if (callback) callback(transaction, verdict, m_availableLimit);
}

// A failed query still calls back, with the last known limit, which is INITIAL_LIMIT until an
// answer has brought another.
void CloudPurchaseHandler::onAvailableLimit(int status, const JSON& answer, const LimitCallback& callback) {
    if (status == 200 && answer.hasNumber("availableLimit")) m_availableLimit = answer.getFloat("availableLimit");
    if (callback) callback(m_availableLimit);
}

}  // namespace qcs::payment
