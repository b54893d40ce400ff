#pragma once

namespace qcs::payment {

class Purchase;

// The payment queue's reports, each posted to a later frame.
class PaymentQueueListener {
public:
    // The provider runs and the purchase limit is known; false when the
    // limit is 0 or less.
    virtual void onPaymentQueueReady(bool withinPurchaseLimit) = 0;
    // A transaction's status changed.
    virtual void onTransactionUpdated(const Purchase& purchase) = 0;
    // The cloud reported a limit of 0 or less with an accepted purchase.
    virtual void onPurchaseLimitExceeded() = 0;

protected:
    ~PaymentQueueListener() = default;
};

}  // namespace qcs::payment
