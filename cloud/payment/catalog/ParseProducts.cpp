/*
 * Turns the text of a catalog answer into products, all or nothing: one bad element throws and the
 * list is lost.
 */
#include "cloud/payment/catalog/ParseProducts.h"

#include "engine/util/JSON.h"

namespace qcs::catalog {

std::vector<Product> parseProducts(const std::string& body) {
    util::JSON root;
    root.parse(body);
    const util::JSON& list = root.hasArray("products") ? root.get("products") : root;
    std::vector<Product> products;
    for (const util::JSON& element : list.getArray()) products.emplace_back(element);
    return products;
}

}  // namespace qcs::catalog
