#pragma once

#include <string>

namespace qcs::payment {

class PaymentProvider;
class ProviderPurchase;

// Receives a provider's purchase results, at once, on the main thread.
class PaymentProviderPurchaseListener {
public:
    // The store's purchase screen for that product was dismissed.
    virtual void onProviderPurchaseUIDismissed(PaymentProvider* provider, const std::string& productId) = 0;
    virtual void onProviderPurchase(PaymentProvider* provider, const ProviderPurchase& purchase) = 0;

protected:
    ~PaymentProviderPurchaseListener() = default;
};

}  // namespace qcs::payment
