#include "cloud/payment/catalog/CatalogImpl.h"

#include <exception>
#include <utility>

#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/HalvernRequest.h"
#include "cloud/payment/WorkerThread.h"
#include "cloud/payment/catalog/ParseProducts.h"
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
        if (!m_busy) start = m_busy = true;
    }
    if (start) startWorker();
}

void CatalogImpl::close() {
    m_closed = true;
    std::lock_guard<std::mutex> lock(m_lock);
    m_requests.clear();
}

void CatalogImpl::startWorker() {
    lang::Ptr<CatalogImpl> self(this);
    payment::startWorker([self] { doNextAsyncFetch(self); },
                         [self](const std::string& message) {
                             payment::postToMain([self, message] { self->onFetchFailed(message); });
                         });
}

void CatalogImpl::doNextAsyncFetch(lang::Ptr<CatalogImpl> self) {
    std::string provider;
    {
        std::lock_guard<std::mutex> lock(self->m_lock);
        if (self->m_requests.empty()) return;
        provider = self->m_requests.front().provider;
    }
    try {
        std::vector<Product> products = self->fetchProducts(provider);
        payment::postToMain([self, products = std::move(products)]() mutable {
            self->onFetchSucceeded(std::move(products));
        });
    } catch (const CloudServiceException& e) {
        std::string message = e.what();
        payment::postToMain([self, message] { self->onFetchFailed(message); });
    } catch (const util::JSON::JSONException& e) {
        std::string message = std::string("Failed to parse catalog: ") + e.what();
        payment::postToMain([self, message] { self->onFetchFailed(message); });
    } catch (const std::exception& e) {
        // Anything else still completes the request, or the queue would
        // stall behind it for good.
        std::string message = e.what();
        payment::postToMain([self, message] { self->onFetchFailed(message); });
    }
}

std::vector<Product> CatalogImpl::fetchProducts(const std::string& provider) {
    // Without an identity nothing can be asked; the old list is no answer.
    if (!m_identity) throw CloudServiceException("Failed to fetch catalog: no identity");
    HalvernRequest request("catalog", "3.0", "products");
    request.addParameter({"provider", provider});
    if (!m_clientBundleId.empty()) request.addParameter({"clientBundleId", m_clientBundleId});
    net::HttpResponse response = AuthenticatedHttpClient().get(m_identity.get(), request, 0);
    return parseProducts(response.body);
}

bool CatalogImpl::takeFront(CatalogFetchRequest& front) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_closed || m_requests.empty()) return false;
    front = std::move(m_requests.front());
    m_requests.pop_front();
    return true;
}

void CatalogImpl::startNextIfQueued() {
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_closed) return;
        if (m_requests.empty())
            m_busy = false;
        else
            start = true;
    }
    if (start) startWorker();
}

void CatalogImpl::onFetchSucceeded(std::vector<Product> products) {
    if (m_closed) return;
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
