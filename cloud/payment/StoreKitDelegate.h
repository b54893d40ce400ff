#pragma once

#include <string>
#include <vector>

#include "engine/pf/SimProduct.h"
#include "engine/pf/SimProductsRequestDelegate.h"

namespace qcs::payment {

class StorePaymentProvider;

// Hears the store's answer to the provider's products request. The
// provider owns it and detaches it before going away. Main thread.
class StoreKitDelegate final : public pf::SimProductsRequestDelegate {
public:
    explicit StoreKitDelegate(StorePaymentProvider* provider) : m_provider(provider) {}
    void detach() { m_provider = nullptr; }

    void productsRequestDidReceiveResponse(const std::vector<pf::SimProduct>& products,
                                           const std::vector<std::string>& invalidProductIdentifiers) override;
    void productsRequestDidFail(const std::string& error) override;

private:
    StorePaymentProvider* m_provider;
};

}  // namespace qcs::payment
