/*
 * Builds a store result from copies of its arguments, so it can be kept after the caller's strings
 * and map are gone.
 */
#include "cloud/payment/ProviderPurchase.h"

namespace qcs::payment {

ProviderPurchase::ProviderPurchase(PurchaseInfo::PurchaseStatus status, const catalog::Product& product,
                                   const std::string& purchaseId, const std::map<std::string, std::string>& data)
    : m_status(status), m_product(product), m_purchaseId(purchaseId), m_data(data) {}

ProviderPurchase::ProviderPurchase(PurchaseInfo::PurchaseStatus status, const catalog::Product& product)
    : m_status(status), m_product(product) {}

}  // namespace qcs::payment
