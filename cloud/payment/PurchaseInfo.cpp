/*
 * Gives each handle its own clone of the purchase record, made on construction, copy and
 * assignment, so no two handles share one; the getters forward to that clone. Declaring the copy
 * operations suppresses the implicit moves, so std::move copies too.
 */
#include "cloud/payment/PurchaseInfo.h"

#include "cloud/payment/Purchase.h"

namespace qcs::payment {

PurchaseInfo::PurchaseInfo(const Purchase& purchase) : m_purchase(new Purchase(purchase)) {}

PurchaseInfo::PurchaseInfo(const PurchaseInfo& other) : m_purchase(new Purchase(*other.m_purchase)) {}

PurchaseInfo& PurchaseInfo::operator=(const PurchaseInfo& other) {
    if (this != &other) m_purchase = new Purchase(*other.m_purchase);
    return *this;
}

PurchaseInfo::~PurchaseInfo() = default;

PurchaseInfo::PurchaseStatus PurchaseInfo::getStatus() const {
    return m_purchase->getStatus();
}

const std::string& PurchaseInfo::getProductId() const {
    return m_purchase->getProductId();
}

const std::string& PurchaseInfo::getReceiptId() const {
    return m_purchase->getReceiptId();
}

}  // namespace qcs::payment
