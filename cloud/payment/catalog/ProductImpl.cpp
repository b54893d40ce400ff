#include "cloud/payment/catalog/ProductImpl.h"

namespace qcs::catalog {

namespace {

using util::JSON;

ProductType typeFromText(const std::string& text) {
    if (text == "CURRENCY") return CURRENCY;
    if (text == "NONCONSUMABLE") return NONCONSUMABLE;
    if (text == "SUBSCRIPTION") return SUBSCRIPTION;
    return CONSUMABLE;
}

const char* typeText(ProductType type) {
    switch (type) {
        case SUBSCRIPTION: return "SUBSCRIPTION";
        case NONCONSUMABLE: return "NONCONSUMABLE";
        case CURRENCY: return "CURRENCY";
        default: return "CONSUMABLE";
    }
}

// The stored compact text back as a value; an empty text is null.
JSON parseData(const std::string& text) {
    JSON value;
    value.parse(text);
    return value;
}

// An object member as its compact text and as a table of strings: string
// members as they are, every other value as its compact JSON text. Both come
// from the text as written (bytes that are not UTF-8 written as U+FFFD, -0.0
// as -0), so that a copy, made from that text, has the same table.
void readData(const JSON& json, const char* key, std::string& text, std::map<std::string, std::string>& table) {
    if (!json.hasObject(key)) return;
    text = json.get(key).toString(0);
    const JSON written = parseData(text);
    text = written.toString(0);
    for (const auto& [name, value] : written.getObject())
        table[name] = value.isString() ? value.getString() : value.toString(0);
}

}  // namespace

ProductImpl::ProductImpl(const JSON& json) {
    productId = json.getString("productId");
    providerProductId = json.hasString("providerProductId") ? json.getString("providerProductId") : productId;
    productType = typeFromText(json.getString("productType"));
    if (json.hasString("productToken")) productToken = json.getString("productToken");
    if (json.hasString("name")) name = json.getString("name");
    if (json.hasNumber("referencePrice")) referencePrice = json.getFloat("referencePrice");
    readData(json, "providerData", providerDataJson, providerData);
    readData(json, "clientData", clientDataJson, clientData);
    if (json.hasObject("providerInfo")) {
        const JSON& info = json.get("providerInfo");
        if (info.hasString("name")) providerName = info.getString("name");
        if (info.hasString("price")) price = info.getString("price");
        if (info.hasString("description")) description = info.getString("description");
    }
}

void ProductImpl::toJSON(JSON& out) const {
    out = JSON::ObjectType();
    out["productId"] = productId;
    out["providerProductId"] = providerProductId;
    out["productToken"] = productToken;
    out["productType"] = typeText(productType);
    out["providerData"] = parseData(providerDataJson);
    out["clientData"] = parseData(clientDataJson);
    if (!name.empty()) out["name"] = name;
    if (referencePrice != 0.0f) out["referencePrice"] = static_cast<double>(referencePrice);
    JSON info(JSON::ObjectType{});
    if (!providerName.empty()) info["name"] = providerName;
    if (!price.empty()) info["price"] = price;
    if (!description.empty()) info["description"] = description;
    if (!info.getObject().empty()) out["providerInfo"] = std::move(info);
}

}  // namespace qcs::catalog
