#pragma once

#include <string>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/pf/Commerce.h"
#include "engine/pf/SimProductsRequestDelegate.h"

namespace pf {

// Turns a product response into the commerce implementation's items and
// tells the listener: status 1, or status 2 with error 5 when any requested
// identifier was invalid (the valid products are listed either way).
class PurchaseDelegate : public lang::Object, public SimProductsRequestDelegate {
public:
    void setCommerce(Commerce::CommerceImpl* commerce) { m_storage = commerce; }

    void productsRequestDidReceiveResponse(const std::vector<SimProduct>& products,
                                           const std::vector<std::string>& invalidProductIdentifiers) override;

private:
    Commerce::CommerceImpl* m_storage = nullptr;
};

}  // namespace pf
