/*
 * Checks how a product is read from JSON and written back, and how a whole product list is parsed.
 * The helpers turn text into JSON and a product into compact text, so that two products can be
 * compared as strings. Required members fail with an exception when missing or of the wrong kind,
 * while optional ones fall back to defaults.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/payment/catalog/ParseProducts.h"
#include "cloud/payment/catalog/Product.h"
#include "engine/util/JSON.h"

namespace {

using qcs::catalog::parseProducts;
using qcs::catalog::Product;
using util::JSON;

JSON parse(const std::string& text) {
    JSON json;
    json.parse(text);
    return json;
}

// Keys come out in alphabetical order and without spaces, so equal products give equal strings.
std::string written(const Product& p) {
    JSON out;
    p.toJSON(out);
    return out.toString(0);
}

// A word that isn't known is no error but becomes CONSUMABLE. "Subscription" ends there too, which
// shows that SUBSCRIPTION is matched with its case.
TEST(ProductTest, ProductTypesReadAndWriteBack) {
    struct Case {
        const char* text;
        const char* writtenAs;
    };
    for (const Case& c : std::vector<Case>{{"CURRENCY", "CURRENCY"},
                                           {"CONSUMABLE", "CONSUMABLE"},
                                           {"consumable", "CONSUMABLE"},
                                           {"NONCONSUMABLE", "NONCONSUMABLE"},
                                           {"SUBSCRIPTION", "SUBSCRIPTION"},
                                           {"Subscription", "CONSUMABLE"},
                                           {"", "CONSUMABLE"}}) {
        // The text goes between the quotes unescaped, so a new case must not contain quotes or
        // backslashes.
        Product p(parse(std::string(R"({"productId":"a","productType":")") + c.text + "\"}"));
        JSON out;
        p.toJSON(out);
        EXPECT_EQ(out.getString("productType"), c.writtenAs) << c.text;
    }
}

// With nothing else given, the provider's product id falls back to the product id. The two data
// members are written as null, whereas name, reference price and provider info are left out
// altogether.
TEST(ProductTest, MinimalProductWritesDefaultsAndNoOptionalMembers) {
    Product p(parse(R"({"productId":"coins","productType":"CURRENCY"})"));
    EXPECT_EQ(p.getId(), "coins");
    EXPECT_EQ(p.getProviderProductId(), "coins");
    EXPECT_EQ(p.getProductToken(), "");
    EXPECT_EQ(p.getReferencePrice(), 0.0f);
    EXPECT_TRUE(p.getClientData().empty());
    EXPECT_EQ(written(p),
              R"({"clientData":null,"productId":"coins","productToken":"","productType":"CURRENCY",)"
              R"("providerData":null,"providerProductId":"coins"})");
    // Null data reads back as no data.
    Product again(parse(written(p)));
    EXPECT_EQ(written(again), written(p));
}

TEST(ProductTest, DataMembersBecomeTextAndCopiesKeepEverything) {
    Product p(parse(R"({"productId":"p","productType":"NONCONSUMABLE","providerProductId":"store.p",
        "productToken":"tok","name":"Cloud name","referencePrice":1.5,
        "providerData":{"sku":"x","n":[1,2]},
        "clientData":{"tier":2,"label":"x","on":true,"none":null,"o":{"k":"v"}},
        "providerInfo":{"name":"Localized","price":"1,50 €","description":"d","extra":1}})"));
    // Values become strings: text is taken as it is, without quotes, and everything else as its
    // compact JSON, so 2 gives "2" and null gives the word "null".
    const auto& data = p.getClientData();
    EXPECT_EQ(data.at("tier"), "2");
    EXPECT_EQ(data.at("label"), "x");
    EXPECT_EQ(data.at("on"), "true");
    EXPECT_EQ(data.at("none"), "null");
    EXPECT_EQ(data.at("o"), R"({"k":"v"})");
    // The name in providerInfo takes precedence over the product's own, but both are kept:
    // toJSON() still writes "Cloud name" as the name.
    EXPECT_EQ(p.getName(), "Localized");
    EXPECT_EQ(p.getPrice(), "1,50 €");
    EXPECT_EQ(p.getDescription(), "d");
    EXPECT_EQ(p.getReferencePrice(), 1.5f);

    Product copy(p);
    // Copy construction again, despite the equals sign, so the data has to survive two copies in a
    // row.
    Product twice = copy;
    EXPECT_EQ(written(twice), written(p));
    EXPECT_EQ(twice.getClientData(), p.getClientData());
    EXPECT_EQ(twice.getProviderProductId(), "store.p");
    JSON out;
    twice.toJSON(out);
    EXPECT_EQ(out.get("providerData").toString(0), R"({"n":[1,2],"sku":"x"})");
    EXPECT_EQ(out.getString("name"), "Cloud name");
    // Members of providerInfo that the product doesn't know are dropped on reading.
    EXPECT_FALSE(out.get("providerInfo").hasKey("extra"));

    // A copy is deep: the store's texts set on one stay off the other.
    twice.setProviderInfo("N", "P", "");
    EXPECT_EQ(p.getName(), "Localized");
    JSON changed;
    twice.toJSON(changed);
    // An empty description is left out of the written form, not written as an empty string.
    EXPECT_FALSE(changed.get("providerInfo").hasKey("description"));
}

// Covers each required member when missing and when a number, then JSON whose root is not an
// object.
TEST(ProductTest, RequiredMembersMissingOrMistypedFail) {
    for (const char* text : {R"({"productType":"CURRENCY"})", R"({"productId":"a"})",
                             R"({"productId":1,"productType":"CURRENCY"})",
                             R"({"productId":"a","productType":0})", R"("text")", "[]"}) {
        EXPECT_THROW(Product(parse(text)), JSON::JSONException) << text;
    }
    // Optional members of another kind are ignored.
    Product p(parse(R"({"productId":"a","productType":"CURRENCY","name":3,"referencePrice":"9",
        "clientData":[1],"providerInfo":"x","providerProductId":7})"));
    // The number 7 counts as no provider id, so the product id is used again. Likewise the string
    // "9" isn't converted to a price, which stays 0.
    EXPECT_EQ(p.getProviderProductId(), "a");
    EXPECT_EQ(p.getReferencePrice(), 0.0f);
    EXPECT_TRUE(p.getClientData().empty());
}

// Products may come as a bare array or inside a "products" member, and keep their order. One bad
// entry fails the call as a whole: in the last bad case the valid product "a" isn't returned
// either.
TEST(ProductTest, ParseProductsAcceptsBothShapesAndFailsWhole) {
    EXPECT_TRUE(parseProducts(R"({"products":[]})").empty());
    EXPECT_TRUE(parseProducts("[]").empty());
    auto two = parseProducts(R"({"products":[{"productId":"a","productType":"CURRENCY"},
                                              {"productId":"b","productType":"CONSUMABLE"}]})");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].getId(), "a");
    EXPECT_EQ(two[1].getId(), "b");
    EXPECT_EQ(parseProducts(R"([{"productId":"c","productType":"CURRENCY"}])").at(0).getId(), "c");

    for (const char* bad : {R"({"items":[]})", R"({"products":{}})", "{", "42",
                            R"({"products":[{"productId":"a","productType":"CURRENCY"},{"productId":"b"}]})"}) {
        EXPECT_THROW(parseProducts(bad), JSON::JSONException) << bad;
    }
}

}  // namespace
