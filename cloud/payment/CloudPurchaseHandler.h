#pragma once

#include "cloud/payment/PaymentBroker.h"
#include "cloud/payment/PurchaseHandler.h"
#include "engine/lang/Ptr.h"
#include "engine/util/JSON.h"

namespace qcs::payment {

// The purchase handler over the payment broker: sends the matching broker
// request, copies the server's receipt id and voucher id into the
// transaction, keeps the available limit and reports one verdict:
//   429                                   too many requests
//   200, receipt "Purchased"/"PendingConfirmed"  accepted
//   200, receipt "Initialized"             retry later
//   200, any other receipt or none         rejected
//   401, 403, 408 (left after the re-login) retry later
//   any other 201 to 428                   rejected
//   anything else (5xx, transport, -1)     retry later
// A pending report that the broker answers without asking the server (a
// device identity has no account to report to) is accepted. The handler
// and the transaction are held by reference until the answer is handled.
// Main thread.
class CloudPurchaseHandler : public PurchaseHandler {
public:
    explicit CloudPurchaseHandler(PaymentBroker* broker);

    void fetchAvailableLimit(const LimitCallback& callback) override;
    void verify(PaymentTransaction* transaction, const VerdictCallback& callback) override;
    void pending(PaymentTransaction* transaction, const VerdictCallback& callback) override;
    void confirm(PaymentTransaction* transaction, const VerdictCallback& callback) override;
    void failPending(PaymentTransaction* transaction, const VerdictCallback& callback) override;

    float getAvailableLimit() const { return m_availableLimit; }

    // The verdict of a judging answer, with its effects on the transaction
    // and the limit.
    void onBrokerResponse(int status, const util::JSON& answer, const lang::Ptr<PaymentTransaction>& transaction,
                          const VerdictCallback& callback);
    void onAvailableLimit(int status, const util::JSON& answer, const LimitCallback& callback);

    static constexpr float INITIAL_LIMIT = 300.0f;

private:
    PaymentBroker::Callback bind(PaymentTransaction* transaction, const VerdictCallback& callback, bool pending);

    const lang::Ptr<PaymentBroker> m_broker;
    float m_availableLimit = INITIAL_LIMIT;
};

}  // namespace qcs::payment
