#pragma once

#include <string>

#include "cloud/payment/PurchaseInfo.h"
#include "engine/lang/Object.h"

namespace qcs::payment {

// What the payment queue reports about one transaction.
class Purchase : public lang::Object {
public:
    // Note the order: product id before transaction id.
    Purchase(PurchaseInfo::PurchaseStatus status, const std::string& productId, const std::string& transactionId,
             const std::string& receiptId, const std::string& purchaseId, const std::string& voucherId);
    // A failure: every id but the product's empty.
    Purchase(PurchaseInfo::PurchaseStatus status, const std::string& productId);

    PurchaseInfo::PurchaseStatus getStatus() const { return m_status; }
    const std::string& getTransactionId() const { return m_transactionId; }
    const std::string& getProductId() const { return m_productId; }
    const std::string& getReceiptId() const { return m_receiptId; }
    const std::string& getPurchaseId() const { return m_purchaseId; }
    const std::string& getVoucherId() const { return m_voucherId; }

private:
    PurchaseInfo::PurchaseStatus m_status;
    std::string m_transactionId;
    std::string m_productId;
    std::string m_receiptId;
    std::string m_purchaseId;
    std::string m_voucherId;
};

}  // namespace qcs::payment
