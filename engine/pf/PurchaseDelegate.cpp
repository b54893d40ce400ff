/*
 * Rebuilds the commerce implementation's item list from a product response, each item with
 * quantity 1, and then sends the listener a single event with an empty identifier. The list is
 * complete before the event, and is rebuilt even without a listener.
 */
#include "engine/pf/PurchaseDelegate.h"

namespace pf {

void PurchaseDelegate::productsRequestDidReceiveResponse(const std::vector<SimProduct>& products,
                                                         const std::vector<std::string>& invalidProductIdentifiers) {
    if (!m_storage) return;
    m_storage->items.clear();
    for (const SimProduct& p : products)
        m_storage->items.push_back(new CommerceItem(p.identifier, 1, p.title, p.description, p.priceText));
    if (!m_storage->listener) return;
    if (!invalidProductIdentifiers.empty())
        m_storage->listener->onCommerceEvent("", CommerceListener::FAILURE, CommerceListener::INVALID_PRODUCT);
    else
        m_storage->listener->onCommerceEvent("", CommerceListener::SUCCESS, CommerceListener::NO_ERROR);
}

}  // namespace pf
