#pragma once

#include <string>
#include <vector>

#include "engine/pf/SimProduct.h"

namespace pf {

// Hears the answer of a product request (main thread).
class SimProductsRequestDelegate {
public:
    virtual void productsRequestDidReceiveResponse(const std::vector<SimProduct>& products,
                                                   const std::vector<std::string>& invalidProductIdentifiers) = 0;
    // The request could not be answered.
    virtual void productsRequestDidFail(const std::string& error) { (void)error; }

protected:
    ~SimProductsRequestDelegate() = default;
};

}  // namespace pf
