#pragma once

#include <string>
#include <vector>

#include "engine/lang/Ptr.h"

namespace qcs::catalog {
class Catalog;
}

namespace qcs::payment {

class PaymentProvider;

// Which payment providers exist here, and the one provider made per
// catalog. Main thread.
class PaymentProviderFactory {
public:
    // The ids of the providers available: the store provider's when the
    // store can be reached.
    static std::vector<std::string> getAvailableProviders();
    // With a catalog: the provider of that id registered for that catalog,
    // else a new one for it (registered); an empty id means "iOSStore".
    // Without a catalog: a registered provider of that id. Null when none
    // can be made or found. The registry holds what it makes.
    static lang::Ptr<PaymentProvider> createProvider(const std::string& providerId, catalog::Catalog* catalog);
    // Forgets the provider (it lives on while others hold it).
    static void releaseProvider(PaymentProvider* provider);
};

}  // namespace qcs::payment
