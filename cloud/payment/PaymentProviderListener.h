#pragma once

#include <cstdint>

namespace qcs::payment {

// The outcome of a provider's initialization.
class PaymentProviderListener {
public:
    enum PaymentProviderStatus : int32_t {
        INITIALIZED = 0,
        INVALID_PRODUCT = 2,     // the store returned a product it cannot describe
        CATALOG_FAILED = 3,      // the catalog fetch failed
        LOGIN_CANCELLED = 5,
        LOGIN_FAILED = 6,
    };

protected:
    ~PaymentProviderListener() = default;
};

}  // namespace qcs::payment
