#pragma once

namespace qcs::payment {

class PaymentTransaction;

// What a transaction's state machine asks of its owner, the payment queue.
class PaymentTransactionListener {
public:
    // Store the transaction's stored form.
    virtual void onTransactionChanged(PaymentTransaction* transaction) = 0;
    // Finish it with the provider, then drop it.
    virtual void finishTransaction(PaymentTransaction* transaction) = 0;
    // Have the server verify the store purchase.
    virtual void confirmTransaction(PaymentTransaction* transaction) = 0;
    // Report the purchase to the server as pending.
    virtual void reportPending(PaymentTransaction* transaction) = 0;
    // Have the server close the pending report.
    virtual void closePending(PaymentTransaction* transaction) = 0;
    // Its status changed: tell the game.
    virtual void onStatusChanged(PaymentTransaction* transaction) = 0;

protected:
    ~PaymentTransactionListener() = default;
};

}  // namespace qcs::payment
