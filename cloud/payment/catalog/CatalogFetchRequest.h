#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cloud/payment/catalog/Product.h"

namespace qcs::catalog {

// One queued fetch of the catalog.
struct CatalogFetchRequest {
    std::function<void(std::vector<Product>&)> onSuccess;
    std::function<void(const std::string&)> onError;
    std::string provider;  // the payment provider's id
};

}  // namespace qcs::catalog
