/*
 * Keeps product lists in one JSON object keyed by payment provider and answers product queries
 * from it. The route filters by bundle while it copies; the other methods read, replace, save or
 * restore the same object. After construction that object is reached only under m_lock, and
 * products are handed out as copies, so no reference outlives the lock.
 */
#include "testing/cloud/CatalogService.h"

#include <stdexcept>
#include <utility>

#include "testing/cloud/Router.h"

namespace localcloud {

using nlohmann::json;

CatalogService::CatalogService() : m_catalogs(defaultCatalogs()) {}

std::string CatalogService::name() const {
    return "catalog";
}

// The outer braces form an object, as the pair inside starts with a string; json::array keeps the
// product list an array.
json CatalogService::defaultCatalogs() {
    return {{"iOSStore",
             json::array({{{"productId", "coins100"},
                           {"providerProductId", "app.tessel.coins100"},
                           {"productType", "CURRENCY"},
                           {"productToken", "token-coins100"},
                           {"name", "100 coins"},
                           {"referencePrice", 0.99},
                           {"clientData", {{"coins", 100}}}},
                          {{"productId", "noads"},
                           {"providerProductId", "app.tessel.noads"},
                           {"productType", "NONCONSUMABLE"},
                           {"productToken", "token-noads"},
                           {"name", "No ads"},
                           {"referencePrice", 2.99}}})}};
}

void CatalogService::addRoutes(Router& router) {
    router.add("GET", "/catalog/3.0/products", [this](const CloudRecord& r, CloudContext& c) {
        if (!c.access(r)) return CloudContext::unauthorized();
        const std::string provider = r.queryParam("provider");
        const std::string bundle = r.queryParam("clientBundleId");
        json products = json::array();
        {
            std::lock_guard<std::mutex> lock(m_lock);
            auto it = m_catalogs.find(provider);
            // A provider without an entry, or with one that is not an array, gives an empty list
            // rather than an error.
            if (it != m_catalogs.end() && it->is_array())
                for (json product : *it) {
                    // product is a copy, so erasing the member below leaves the stored entry able
                    // to filter the next request.
                    if (product.is_object() && product.contains("clientBundleId")) {
                        if (product["clientBundleId"] != bundle) continue;
                        product.erase("clientBundleId");
                    }
                    products.push_back(std::move(product));
                }
        }
        return CloudAnswer::json({{"products", products}});
    });
}

json CatalogService::saveState() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return {{"catalogs", m_catalogs}};
}

void CatalogService::loadState(const json& state) {
    const json& catalogs = state.at("catalogs");
    // Checked before the lock and the assignment, so a throw leaves the old catalogs in place;
    // setProducts relies on m_catalogs being an object.
    if (!catalogs.is_object()) throw std::runtime_error("catalog state: \"catalogs\" is no object");
    std::lock_guard<std::mutex> lock(m_lock);
    m_catalogs = catalogs;
}

void CatalogService::reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_catalogs = defaultCatalogs();
}

json CatalogService::products(const std::string& provider) const {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_catalogs.find(provider);
    return it != m_catalogs.end() && it->is_array() ? *it : json::array();
}

void CatalogService::setProducts(const std::string& provider, json products) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_catalogs[provider] = std::move(products);
}

}  // namespace localcloud
