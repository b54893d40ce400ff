/*
 * Keeps a process-wide registry of payment providers, so that asking again with the same id and
 * catalog yields the same object. createProvider searches the registry before it makes anything.
 * releaseProvider drops the entry, so the next request with that catalog builds a new provider.
 */
#include "cloud/payment/PaymentProviderFactory.h"

#include <map>

#include "cloud/payment/PaymentProvider.h"
#include "cloud/payment/StorePaymentProvider.h"

namespace qcs::payment {

namespace {

// The catalog is compared by address; provider is the counted reference that keeps a registered
// provider alive.
struct Entry {
    std::string id;
    catalog::Catalog* catalog;
    lang::Ptr<PaymentProvider> provider;
};

// The providers made, by address. Main thread.
std::map<PaymentProvider*, Entry>& registry() {
    static std::map<PaymentProvider*, Entry> providers;
    return providers;
}

}  // namespace

std::vector<std::string> PaymentProviderFactory::getAvailableProviders() {
    // The local store is always there on this system.
    return {StorePaymentProvider::ID};
}

lang::Ptr<PaymentProvider> PaymentProviderFactory::createProvider(const std::string& providerId,
                                                                  catalog::Catalog* catalog) {
    const std::string id = providerId.empty() ? StorePaymentProvider::ID : providerId;
    auto& providers = registry();
    if (catalog) {
        for (auto& [address, entry] : providers)
            if (entry.id == id && entry.catalog == catalog) return entry.provider;
        if (id == StorePaymentProvider::ID) {
            lang::Ptr<PaymentProvider> provider(new StorePaymentProvider(catalog));
            providers[provider.get()] = Entry{id, catalog, provider};
            return provider;
        }
    }
    // Also reached with a catalog when the id is not the store's. Nothing registers such an id, so
    // the answer is then null.
    for (auto& [address, entry] : providers)
        if (entry.id == id) return entry.provider;
    return nullptr;
}

void PaymentProviderFactory::releaseProvider(PaymentProvider* provider) {
    // An address that is not registered is ignored.
    registry().erase(provider);
}

}  // namespace qcs::payment
