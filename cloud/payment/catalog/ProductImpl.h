#pragma once

#include <map>
#include <string>

#include "cloud/payment/catalog/ProductType.h"
#include "engine/lang/Object.h"
#include "engine/util/JSON.h"

namespace qcs::catalog {

// The fields of one product. The two JSON texts and the two string maps
// describe the same objects: the texts go back out in the JSON form, the
// maps are what the getters hand out.
class ProductImpl : public lang::Object {
public:
    // Reads the product's JSON form; throws util::JSON::JSONException when
    // "productId" or "productType" is missing or not a string.
    explicit ProductImpl(const util::JSON& json);

    // Writes the JSON form into out (which becomes an object).
    void toJSON(util::JSON& out) const;

    std::string productId;
    std::string providerProductId;
    ProductType productType = CONSUMABLE;
    std::string productToken;
    std::string clientDataJson;
    std::string providerDataJson;
    std::string providerName;
    std::string name;
    std::string price;
    float referencePrice = 0.0f;
    std::string description;
    std::map<std::string, std::string> providerData;
    std::map<std::string, std::string> clientData;
};

}  // namespace qcs::catalog
