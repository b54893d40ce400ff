/*
 * Carries a store back end from its catalog fetch to its results. A successful fetch in initialize
 * leads to the subclass's initializeStore, and the subclass answers through the protected report
 * methods. Initialization and restore outcomes go to stored callbacks from a posted closure that
 * holds the provider, while purchase outcomes call the listener within the report itself. A result
 * that finds no receiver set is logged and dropped.
 */
#include "cloud/payment/PaymentProvider.h"

#include <utility>

#include "cloud/payment/PaymentProviderPurchaseListener.h"
#include "cloud/payment/ProviderPurchase.h"
#include "cloud/payment/WorkerThread.h"
#include "cloud/payment/catalog/Catalog.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"
#include "engine/lang/Log.h"

namespace qcs::payment {

PaymentProvider::PaymentProvider(catalog::Catalog* catalog) : m_catalog(catalog) {}

PaymentProvider::~PaymentProvider() = default;

// A provider whose isRestoreNeeded can answer true has to override this, or the question ends in
// the exception.
bool PaymentProvider::restoresAutomatically() {
    throw lang::Exception(lang::Format("Restore not supported for '{0}'", getId()));
}

bool PaymentProvider::reportsTransactionId() {
    return false;
}

bool PaymentProvider::isSupported() {
    return true;
}

bool PaymentProvider::isEnabled() {
    return true;
}

void PaymentProvider::restorePurchases() {
    throw lang::Exception(lang::Format("Restore not supported for '{0}'", getId()));
}

void PaymentProvider::initialize(Identity* identity, InitializationCallback callback) {
    // Stored before the fetch starts, so that the callback is in place whichever way the fetch
    // ends.
    m_identity = identity;
    m_initializationCallback = std::move(callback);
    // The catalog calls back later on the main thread; the provider stays
    // alive until then.
    lang::Ptr<PaymentProvider> self(this);
    m_catalog->fetch(
        getId(), [self](std::vector<catalog::Product>& products) { self->onCatalogFetched(products); },
        [self](const std::string& message) { self->onCatalogFetchFailed(message); });
}

void PaymentProvider::restore(RestoreDoneCallback done, RestoreFailedCallback failed) {
    // Set before restorePurchases runs, so that a provider reporting within that call finds its
    // receivers. They stay set if it throws.
    m_restoreDoneCallback = std::move(done);
    m_restoreFailedCallback = std::move(failed);
    restorePurchases();
}

void PaymentProvider::onCatalogFetched(std::vector<catalog::Product>& products) {
    // Copied first, so that initializeStore can read getProducts().
    m_products = products;
    initializeStore();
}

void PaymentProvider::onCatalogFetchFailed(const std::string&) {
    initializationDone(PaymentProviderListener::CATALOG_FAILED);
}

void PaymentProvider::callbackNotSet(const char* function) const {
    lang::log::write(getId(), __FILE__, function, __LINE__, lang::log::LEVEL_ERROR, "callback not set");
}

void PaymentProvider::initializationDone(Status status) {
    if (!m_initializationCallback) return callbackNotSet("initializationDone");
    lang::Ptr<PaymentProvider> self(this);
    // The closure carries its own copy, so a later initialize that replaces the member does not
    // redirect a result already posted.
    InitializationCallback callback = m_initializationCallback;
    postToMain([self, callback, status] { callback(self.get(), status); });
}

void PaymentProvider::purchaseDone(const catalog::Product& product, PurchaseInfo::PurchaseStatus status,
                                   const std::string& purchaseId, const Data& data) {
    if (!m_purchaseListener) {
        lang::log::write(getId(), __FILE__, "purchaseDone", __LINE__, lang::log::LEVEL_ERROR,
                         "purchase listener not set");
        return;
    }
    lang::Ptr<ProviderPurchase> purchase(new ProviderPurchase(status, product, purchaseId, data));
    // The listener runs inside this call, and the local reference to the purchase is dropped when
    // it returns.
    m_purchaseListener->onProviderPurchase(this, *purchase);
}

void PaymentProvider::purchaseFailed(const catalog::Product& product, PurchaseInfo::PurchaseStatus status) {
    if (!m_purchaseListener) {
        lang::log::write(getId(), __FILE__, "purchaseFailed", __LINE__, lang::log::LEVEL_ERROR,
                         "purchase listener not set");
        return;
    }
    // No purchase id or data goes into a failure, so the queue looks for its transaction by
    // product.
    lang::Ptr<ProviderPurchase> purchase(new ProviderPurchase(status, product));
    m_purchaseListener->onProviderPurchase(this, *purchase);
}

void PaymentProvider::restoreDone(const std::vector<std::string>& purchaseIds) {
    if (!m_restoreDoneCallback) return callbackNotSet("restoreDone");
    lang::Ptr<PaymentProvider> self(this);
    RestoreDoneCallback callback = m_restoreDoneCallback;
    // The ids are captured by value, since the caller's vector may be gone when the closure runs.
    postToMain([self, callback, purchaseIds] { callback(self.get(), purchaseIds); });
}

void PaymentProvider::restoreFailed() {
    if (!m_restoreFailedCallback) return callbackNotSet("restoreFailed");
    lang::Ptr<PaymentProvider> self(this);
    RestoreFailedCallback callback = m_restoreFailedCallback;
    postToMain([self, callback] { callback(self.get()); });
}

}  // namespace qcs::payment
