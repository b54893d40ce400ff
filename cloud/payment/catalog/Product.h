#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/util/JSON.h"

namespace qcs::catalog {

class ProductImpl;

// One product of the cloud catalog, as the whole payment system passes it
// around. A copy is deep: it goes through the JSON form, which is also what
// the purchase transaction stores.
class Product {
public:
    // Throws util::JSON::JSONException on a missing or mistyped
    // "productId" or "productType".
    explicit Product(const util::JSON& json);
    Product(const Product& other);
    Product& operator=(Product other) noexcept;
    ~Product();

    void swap(Product& other) noexcept;
    void toJSON(util::JSON& out) const;

    const std::string& getId() const;
    const std::string& getProviderProductId() const;
    const std::string& getProductToken() const;
    // The store's localized name, not the cloud's "name".
    const std::string& getName() const;
    const std::string& getPrice() const;
    float getReferencePrice() const;
    const std::string& getDescription() const;
    const std::map<std::string, std::string>& getClientData() const;

    // The store's localized texts, once the store has described the product.
    void setProviderInfo(const std::string& name, const std::string& price, const std::string& description);

private:
    std::unique_ptr<ProductImpl> m_impl;
};

}  // namespace qcs::catalog
