#pragma once

#include <string>
#include <vector>

#include "cloud/payment/catalog/Product.h"

namespace qcs::catalog {

// The catalog answer as products: {"products": [...]} or the array itself,
// in array order. Throws util::JSON::JSONException (a parse error, a root
// that is neither, or the first product that does not read).
std::vector<Product> parseProducts(const std::string& body);

}  // namespace qcs::catalog
