#pragma once

#include <string>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/CommerceItem.h"
#include "engine/pf/CommerceListener.h"

namespace pf {

class MyStoreObserver;
class PurchaseDelegate;
class SimStore;

// The engine's purchases from the store (SimStore on the desktop): product
// requests, payments and restores, with the products kept as CommerceItems
// and every outcome reported to the listener. Main thread.
class Commerce : public lang::Object {
public:
    // What the two store delegates share: the listener and the products of
    // the last product response.
    class CommerceImpl : public lang::Object {
    public:
        // The first item of that identifier takes a copy of the bytes.
        void setReceipt(const std::string& productIdentifier, const std::vector<char>& receipt);
        CommerceItem* findItem(const std::string& productIdentifier);

        CommerceListener* listener = nullptr;
        std::vector<lang::Ptr<CommerceItem>> items;
    };

    // listener: not owned, may be null. The store is the process's
    // (SimStore::get()) unless one is given.
    explicit Commerce(CommerceListener* listener = nullptr, lang::Ptr<SimStore> store = nullptr);
    // Stops observing the store: nothing reaches a listener after this.
    ~Commerce() override;

    void setListener(CommerceListener* listener) { impl->listener = listener; }
    void requestProducts(const std::vector<std::string>& productIdentifiers);
    void purchase(const std::string& productIdentifier, int quantity = 1);
    void restorePurchases();
    const std::vector<lang::Ptr<CommerceItem>>& getItems() const { return impl->items; }

private:
    lang::Ptr<SimStore> store;
    lang::Ptr<CommerceImpl> impl;
    lang::Ptr<MyStoreObserver> observer;
    lang::Ptr<PurchaseDelegate> delegate;
};

}  // namespace pf
