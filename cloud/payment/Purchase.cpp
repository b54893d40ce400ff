/*
 * Fills a purchase record at construction and offers no setters afterwards. Ids that the short
 * constructor is not given stay empty strings, so readers test them with empty().
 */
#include "cloud/payment/Purchase.h"

namespace qcs::payment {

// All five ids are strings, so a swapped pair of arguments still compiles.
Purchase::Purchase(PurchaseInfo::PurchaseStatus status, const std::string& productId,
                   const std::string& transactionId, const std::string& receiptId, const std::string& purchaseId,
                   const std::string& voucherId)
    : m_status(status),
      m_transactionId(transactionId),
      m_productId(productId),
      m_receiptId(receiptId),
      m_purchaseId(purchaseId),
      m_voucherId(voucherId) {}

Purchase::Purchase(PurchaseInfo::PurchaseStatus status, const std::string& productId)
    : m_status(status), m_productId(productId) {}

}  // namespace qcs::payment
