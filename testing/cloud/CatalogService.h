#pragma once

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "testing/cloud/CloudService.h"

namespace localcloud {

// The product catalog, per payment provider:
//   GET /catalog/3.0/products?provider=P[&clientBundleId=B]  {"products": [...]}
// with a valid access token (else 401); a provider without a catalog gets
// an empty list. A product that carries "clientBundleId" is listed only to
// requests naming that bundle (the member itself is not sent). A fresh
// cloud sells a coin pack and an ad removal for "iOSStore"; tests set their
// own lists.
class CatalogService : public CloudService {
public:
    CatalogService();
    std::string name() const override;
    void addRoutes(Router& router) override;
    nlohmann::json saveState() const override;
    void loadState(const nlohmann::json& state) override;
    void reset() override;

    // Replaces the products of a provider (a JSON array, sent as it is).
    void setProducts(const std::string& provider, nlohmann::json products);
    // A copy of a provider's products (an empty array when none).
    nlohmann::json products(const std::string& provider) const;
    // The products the cloud starts with.
    static nlohmann::json defaultCatalogs();

private:
    mutable std::mutex m_lock;
    nlohmann::json m_catalogs;  // provider -> array of products
};

}  // namespace localcloud
