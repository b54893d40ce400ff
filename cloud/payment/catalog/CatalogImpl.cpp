/*
 * Serves queued catalog fetches one after another. fetch() queues a request and starts a worker
 * when none is busy; startWorker() copies what the worker needs into a job, fetchProducts() runs
 * on the worker, and the outcome is posted to the main thread. There a handler takes the front
 * request off the queue, runs its callback and starts the next worker if more wait. The front
 * request stays queued while its worker runs, so m_busy, not an empty queue, tells whether one is
 * active.
 */
#include "cloud/payment/catalog/CatalogImpl.h"

#include <atomic>
#include <exception>
#include <memory>
#include <utility>

#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/HalvernRequest.h"
#include "cloud/payment/WorkerThread.h"
#include "cloud/payment/catalog/ParseProducts.h"
#include "engine/lang/WeakPtr.h"
#include "engine/util/JSON.h"

namespace qcs::catalog {

CatalogImpl::CatalogImpl(Identity* identity, std::string clientBundleId)
    : m_identity(identity), m_clientBundleId(std::move(clientBundleId)) {}

CatalogImpl::~CatalogImpl() = default;

void CatalogImpl::fetch(const std::string& provider, std::function<void(std::vector<Product>&)> onSuccess,
                        std::function<void(const std::string&)> onError) {
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_requests.push_back({std::move(onSuccess), std::move(onError), provider});
        // Set under the lock and kept until the queue runs empty: of two fetches in a row the
        // first starts a worker and the second only joins the queue.
        if (!m_busy) start = m_busy = true;
    }
    if (start) startWorker();
}

void CatalogImpl::close() {
    // Set before the queue is cleared, so a result handler that starts from now on returns without
    // touching the products or a callback.
    m_closed = true;
    std::lock_guard<std::mutex> lock(m_lock);
    m_requests.clear();
}

namespace {

std::atomic<int> g_fetchesRunning{0};

// What a worker takes along. It holds the identity by count and its owner
// only weakly; both go back to the main thread with the result, so the
// worker keeps nothing of the catalog's once it has posted (its last
// release never runs an owner's destructor there).
struct FetchJob {
    lang::WeakPtr<CatalogImpl> owner;
    lang::Ptr<Identity> identity;
    std::string clientBundleId;
    std::string provider;
};

}  // namespace

int CatalogImpl::fetchesRunning() {
    return g_fetchesRunning.load();
}

void CatalogImpl::startWorker() {
    auto job = std::make_shared<FetchJob>();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_requests.empty()) {
            m_busy = false;
            return;
        }
        job->provider = m_requests.front().provider;
    }
    job->owner = lang::WeakPtr<CatalogImpl>(this);
    job->identity = m_identity;
    job->clientBundleId = m_clientBundleId;
    // Counted before the thread exists, so fetchesRunning() cannot read zero for a fetch whose
    // worker has yet to begin.
    ++g_fetchesRunning;
    // Posts the outcome with what the job held; the job is empty afterwards.
    auto finish = [job](bool ok, std::vector<Product> products, std::string message) {
        payment::postToMain([owner = std::move(job->owner), identity = std::move(job->identity), ok,
                             products = std::move(products), message = std::move(message)]() mutable {
            identity = nullptr;  // released here, on the main thread
            // Held until the handler returns, so a callback may destroy the Catalog without
            // freeing the object whose handler is still running.
            lang::Ptr<CatalogImpl> self = owner.lock();
            if (!self) return;
            if (ok)
                self->onFetchSucceeded(std::move(products));
            else
                self->onFetchFailed(message);
        });
        // Lowered after the post, so once the count is back to zero the outcomes are already
        // queued for the main thread.
        --g_fetchesRunning;
    };
    // The second function serves a thread that could not start: it goes through finish() too, so
    // the count falls and the request gets its onError.
    payment::startWorker(
        [job, finish] {
            std::string message;
            try {
                std::vector<Product> products = fetchProducts(job->identity.get(), job->clientBundleId, job->provider);
                return finish(true, std::move(products), std::string());
            } catch (const CloudServiceException& e) {
                message = e.what();
            } catch (const util::JSON::JSONException& e) {
                message = std::string("Failed to parse catalog: ") + e.what();
            } catch (const std::exception& e) {
                // Anything else still completes the request, or the queue would
                // stall behind it for good.
                message = e.what();
            }
            finish(false, std::vector<Product>(), message);
        },
        [finish](const std::string& message) { finish(false, std::vector<Product>(), message); });
}

std::vector<Product> CatalogImpl::fetchProducts(Identity* identity, const std::string& clientBundleId,
                                                const std::string& provider) {
    // Without an identity nothing can be asked; the old list is no answer.
    if (!identity) throw CloudServiceException("Failed to fetch catalog: no identity");
    HalvernRequest request("catalog", "3.0", "products");
    request.addParameter({"provider", provider});
    if (!clientBundleId.empty()) request.addParameter({"clientBundleId", clientBundleId});
    net::HttpResponse response = AuthenticatedHttpClient().get(identity, request, 0);
    return parseProducts(response.body);
}

bool CatalogImpl::takeFront(CatalogFetchRequest& front) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_closed || m_requests.empty()) return false;
    // Moved out under the lock but called by the handlers without it, so a callback can call
    // fetch(), which takes m_lock itself.
    front = std::move(m_requests.front());
    m_requests.pop_front();
    return true;
}

void CatalogImpl::startNextIfQueued() {
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_closed) return;
        // m_busy stays true during the callback, so a fetch() made inside it only queues; this
        // check, made afterwards, gets its worker started.
        if (m_requests.empty())
            m_busy = false;
        else
            start = true;
    }
    if (start) startWorker();
}

void CatalogImpl::onFetchSucceeded(std::vector<Product> products) {
    if (m_closed) return;
    // Replaced before the callback runs, so getProducts() called inside it already gives the new
    // list.
    m_products = std::move(products);
    CatalogFetchRequest front;
    if (!takeFront(front)) return;
    if (front.onSuccess) front.onSuccess(m_products);
    startNextIfQueued();
}

void CatalogImpl::onFetchFailed(const std::string& message) {
    if (m_closed) return;
    CatalogFetchRequest front;
    if (!takeFront(front)) return;
    if (front.onError) front.onError(message);
    startNextIfQueued();
}

}  // namespace qcs::catalog
