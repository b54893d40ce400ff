/*
 * Connects one commerce client to the store. Requests and payments go straight to the store;
 * answers come back through the observer and the delegate, which share the product list and
 * listener held in CommerceImpl.
 */
#include "engine/pf/Commerce.h"

#include "engine/pf/MyStoreObserver.h"
#include "engine/pf/PurchaseDelegate.h"
#include "engine/pf/SimStore.h"

namespace pf {

void Commerce::CommerceImpl::setReceipt(const std::string& productIdentifier, const std::vector<char>& receipt) {
    // A receipt for a product not in the list is dropped.
    if (CommerceItem* item = findItem(productIdentifier)) item->receipt = receipt;
}

CommerceItem* Commerce::CommerceImpl::findItem(const std::string& productIdentifier) {
    // With duplicate identifiers the first item wins.
    for (const lang::Ptr<CommerceItem>& item : items)
        if (item->productIdentifier == productIdentifier) return item.get();
    return nullptr;
}

Commerce::Commerce(CommerceListener* listener, lang::Ptr<SimStore> givenStore)
    : store(givenStore ? givenStore : SimStore::get()),
      impl(new CommerceImpl),
      observer(new MyStoreObserver),
      delegate(new PurchaseDelegate) {
    impl->listener = listener;
    observer->setCommerce(impl.get());
    observer->setStore(store.get());
    delegate->setCommerce(impl.get());
    // Registered last, so that the observer already has its commerce and store when events arrive.
    store->addObserver(observer.get());
}

Commerce::~Commerce() {
    store->removeObserver(observer.get());
    // A pending product request would otherwise still refer to the delegate, which is released
    // with this object.
    store->cancelRequests(delegate.get());
}

void Commerce::requestProducts(const std::vector<std::string>& productIdentifiers) {
    store->requestProducts(productIdentifiers, delegate.get());
}

void Commerce::purchase(const std::string& productIdentifier, int quantity) {
    store->addPayment(productIdentifier, quantity);
}

void Commerce::restorePurchases() {
    store->restoreCompletedTransactions();
}

}  // namespace pf
