#pragma once

#include <cstdint>
#include <string>

#include "engine/lang/Ptr.h"

namespace qcs::payment {

class Purchase;

// What the game's purchase callbacks receive: a handle on its own copy of
// a purchase record, which outlives the record it was made from.
class PurchaseInfo {
public:
    // The status of a purchase as providers report it and as a transaction
    // keeps it.
    enum PurchaseStatus : int32_t {
        PURCHASED = 0,
        FAILED = 1,
        CANCELLED = 2,
        PENDING = 3,
        RESTORED = 5,
        CONNECTION_ERROR = 6,
    };

    explicit PurchaseInfo(const Purchase& purchase);
    PurchaseInfo(const PurchaseInfo& other);
    PurchaseInfo& operator=(const PurchaseInfo& other);
    ~PurchaseInfo();

    PurchaseStatus getStatus() const;
    const std::string& getProductId() const;
    const std::string& getReceiptId() const;

private:
    lang::Ptr<Purchase> m_purchase;
};

}  // namespace qcs::payment
