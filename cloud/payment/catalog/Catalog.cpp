/*
 * Forwards the public catalog calls to a reference-counted CatalogImpl, which can outlive this
 * object while one of its callbacks runs; the destructor therefore closes it before letting go.
 */
#include "cloud/payment/catalog/Catalog.h"

#include <utility>

#include "cloud/payment/catalog/CatalogImpl.h"

namespace qcs::catalog {

Catalog::Catalog(Identity* identity, const std::string& clientBundleId)
    : m_impl(new CatalogImpl(identity, clientBundleId)) {}

Catalog::~Catalog() {
    m_impl->close();
}

void Catalog::fetch(const std::string& provider, std::function<void(std::vector<Product>&)> onSuccess,
                    std::function<void(const std::string&)> onError) {
    m_impl->fetch(provider, std::move(onSuccess), std::move(onError));
}

const std::vector<Product>& Catalog::getProducts() const {
    return m_impl->products();
}

}  // namespace qcs::catalog
