/*
 * Forwards the store's products answer, or its failure, to the provider; once detached, it
 * forwards nothing.
 */
#include "cloud/payment/StoreKitDelegate.h"

#include "cloud/payment/StorePaymentProvider.h"
#include "engine/lang/Log.h"

namespace qcs::payment {

void StoreKitDelegate::productsRequestDidReceiveResponse(const std::vector<pf::SimProduct>& products,
                                                         const std::vector<std::string>& invalidProductIdentifiers) {
    // The provider gets the described products first; rejected identifiers do not fail the load
    // and are just logged afterwards, for example as "(a, b)".
    if (m_provider) m_provider->storeCatalogLoaded(products);
    if (invalidProductIdentifiers.empty()) return;
    std::string list;
    for (const std::string& id : invalidProductIdentifiers) list += (list.empty() ? "" : ", ") + id;
    lang::log::write("StoreKitDelegate", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                     "Product identifiers rejected by Apple : %s", ("(" + list + ")").c_str());
}

void StoreKitDelegate::productsRequestDidFail(const std::string& error) {
    if (m_provider) m_provider->storeCatalogFailed(error);
}

}  // namespace qcs::payment
