#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cloud/core/Identity.h"
#include "cloud/payment/catalog/CatalogFetchRequest.h"
#include "cloud/payment/catalog/Product.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace qcs::catalog {

// The catalog's queue of fetches and its last product list. Fetches are
// served one at a time, in queue order, each by a worker of its own. The
// worker takes copies of what it reads (the identity by count, the bundle id
// and provider as values) and reaches the implementation only through a
// weak reference resolved on the main thread, so nothing it holds outlives
// the owner or is released on it. Once the catalog is gone (close()) late
// answers are dropped.
class CatalogImpl : public lang::Object {
public:
    CatalogImpl(Identity* identity, std::string clientBundleId);
    ~CatalogImpl() override;

    // Main thread.
    void fetch(const std::string& provider, std::function<void(std::vector<Product>&)> onSuccess,
               std::function<void(const std::string&)> onError);
    // The owner is going away: queued requests and their callbacks are dropped.
    void close();

    // The synchronous request (worker): the products of that provider.
    // Throws qcs::CloudServiceException or util::JSON::JSONException.
    static std::vector<Product> fetchProducts(Identity* identity, const std::string& clientBundleId,
                                              const std::string& provider);
    // Fetch workers of every catalog still running (they end by themselves;
    // tests and shutdown wait for none). Any thread.
    static int fetchesRunning();

    const std::vector<Product>& products() const { return m_products; }

private:
    void startWorker();
    void onFetchSucceeded(std::vector<Product> products);
    void onFetchFailed(const std::string& message);
    // Takes the front request off the queue and starts the next worker when
    // more are queued; false when the catalog is closed or the queue empty.
    bool takeFront(CatalogFetchRequest& front);
    void startNextIfQueued();

    const lang::Ptr<Identity> m_identity;
    const std::string m_clientBundleId;
    std::vector<Product> m_products;  // main thread
    std::mutex m_lock;                // guards m_requests and m_busy
    std::deque<CatalogFetchRequest> m_requests;
    bool m_busy = false;
    std::atomic<bool> m_closed{false};
};

}  // namespace qcs::catalog
