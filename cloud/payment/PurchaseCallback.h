#pragma once

#include <functional>

#include "cloud/payment/PurchaseInfo.h"

namespace qcs::payment {

// The caller's three callbacks of one purchase.
struct PurchaseCallback {
    std::function<void(const PurchaseInfo&)> onSuccess;
    std::function<void(int status, const PurchaseInfo&)> onError;
    std::function<void(const PurchaseInfo&)> onStatusChanged;
};

}  // namespace qcs::payment
