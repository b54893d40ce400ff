#pragma once

#include <functional>

#include "cloud/payment/TransactionStatus.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace qcs::payment {

class PaymentTransaction;

// The payment queue's link to the server's judgement of purchases. Each
// operation returns at once; its callback runs later on the main thread
// with the verdict and the player's available limit as it then stands.
class PurchaseHandler : public lang::Object {
public:
    using VerdictCallback =
        std::function<void(lang::Ptr<PaymentTransaction> transaction, TransactionStatus verdict, float limit)>;
    using LimitCallback = std::function<void(float limit)>;

    ~PurchaseHandler() override = default;

    virtual void fetchAvailableLimit(const LimitCallback& callback) = 0;
    // A completed store purchase, to be checked.
    virtual void verify(PaymentTransaction* transaction, const VerdictCallback& callback) = 0;
    // A purchase that is still pending, to be reported.
    virtual void pending(PaymentTransaction* transaction, const VerdictCallback& callback) = 0;
    // A pending purchase that the store completed.
    virtual void confirm(PaymentTransaction* transaction, const VerdictCallback& callback) = 0;
    // A pending purchase that the store failed.
    virtual void failPending(PaymentTransaction* transaction, const VerdictCallback& callback) = 0;
};

}  // namespace qcs::payment
