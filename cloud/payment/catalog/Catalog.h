#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cloud/payment/catalog/Product.h"
#include "engine/lang/Ptr.h"

namespace qcs {
class Identity;
}

namespace qcs::catalog {

class CatalogImpl;

// The products the cloud sells for one payment provider: "catalog" "3.0"
// "products", fetched on a worker, one fetch at a time, in queue order.
class Catalog {
public:
    // identity may be null: every fetch then fails. clientBundleId, when not
    // empty, goes with every request.
    Catalog(Identity* identity, const std::string& clientBundleId);
    // Queued fetches are dropped without their callbacks.
    ~Catalog();
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    // Exactly one of the two is called later, on the main thread; onSuccess
    // gets the catalog's own list (copy what you keep), onError a message.
    void fetch(const std::string& provider, std::function<void(std::vector<Product>&)> onSuccess,
               std::function<void(const std::string&)> onError);

    // The last list that was fetched; empty at first.
    const std::vector<Product>& getProducts() const;

private:
    lang::Ptr<CatalogImpl> m_impl;
};

}  // namespace qcs::catalog
