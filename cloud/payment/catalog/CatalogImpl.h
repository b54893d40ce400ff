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
// served one at a time, in queue order, each by a worker of its own; the
// worker holds the implementation by reference count, and the queue is
// guarded by a lock, so a worker never reads it while the main thread
// appends. Once the catalog is gone (close()) late answers are dropped.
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
    std::vector<Product> fetchProducts(const std::string& provider);

    const std::vector<Product>& products() const { return m_products; }

private:
    static void doNextAsyncFetch(lang::Ptr<CatalogImpl> self);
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
