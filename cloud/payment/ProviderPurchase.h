#pragma once

#include <map>
#include <string>

#include "cloud/payment/PurchaseInfo.h"
#include "cloud/payment/catalog/Product.h"
#include "engine/lang/Object.h"

namespace qcs::payment {

// The result of one store purchase as a provider reports it.
class ProviderPurchase : public lang::Object {
public:
    ProviderPurchase(PurchaseInfo::PurchaseStatus status, const catalog::Product& product,
                     const std::string& purchaseId, const std::map<std::string, std::string>& data);
    // A failure: no purchase id, no data.
    ProviderPurchase(PurchaseInfo::PurchaseStatus status, const catalog::Product& product);

    PurchaseInfo::PurchaseStatus getStatus() const { return m_status; }
    const catalog::Product& getProduct() const { return m_product; }
    const std::string& getPurchaseId() const { return m_purchaseId; }
    const std::map<std::string, std::string>& getData() const { return m_data; }

private:
    PurchaseInfo::PurchaseStatus m_status;
    catalog::Product m_product;
    std::string m_purchaseId;
    std::map<std::string, std::string> m_data;
};

}  // namespace qcs::payment
