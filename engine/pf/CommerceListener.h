#pragma once

#include <string>

namespace pf {

// Hears every outcome of the store's product requests, payments and
// restores: the product identifier ("" for a product response and the end of
// a restore), a status and an error.
class CommerceListener {
public:
    enum Status { SUCCESS = 1, FAILURE = 2, RESTORED = 3 };
    enum Error {
        NO_ERROR = 0,
        CLIENT_INVALID = 1,
        PAYMENT_CANCELLED = 2,
        PAYMENT_INVALID = 3,
        PAYMENT_NOT_ALLOWED = 4,
        INVALID_PRODUCT = 5,
        OTHER_FAILURE = 6
    };

    virtual void onCommerceEvent(const std::string& productIdentifier, int status, int error) = 0;

protected:
    ~CommerceListener() = default;
};

}  // namespace pf
