#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cloud/core/Identity.h"
#include "cloud/payment/PaymentProviderListener.h"
#include "cloud/payment/PurchaseInfo.h"
#include "cloud/payment/catalog/Product.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace qcs::catalog {
class Catalog;
}

namespace qcs::payment {

class PaymentProviderPurchaseListener;
class PaymentTransaction;

// The base of every store back end: it fetches the provider's catalog when
// initialized and keeps the products, the identity, the purchase listener
// and the result callbacks, and it offers the reports through which a
// concrete provider delivers its results. Initialization and restore
// results are posted to the main thread; purchase results go to the
// purchase listener at once (so providers report them on the main thread).
class PaymentProvider : public lang::Object {
public:
    using Status = PaymentProviderListener::PaymentProviderStatus;
    using InitializationCallback = std::function<void(PaymentProvider* provider, Status status)>;
    using RestoreDoneCallback =
        std::function<void(PaymentProvider* provider, const std::vector<std::string>& purchaseIds)>;
    using RestoreFailedCallback = std::function<void(PaymentProvider* provider)>;
    using Data = std::map<std::string, std::string>;

    // catalog serves this provider and outlives it.
    explicit PaymentProvider(catalog::Catalog* catalog);
    ~PaymentProvider() override;

    // The provider's id; also the log tag of its messages.
    virtual std::string getId() const = 0;
    // Starts the purchase of the transaction's product; a non-empty answer
    // becomes the transaction's id.
    virtual std::string purchase(PaymentTransaction* transaction) = 0;
    // The transaction is settled: the store may forget it.
    virtual void finishTransaction(PaymentTransaction* transaction) = 0;
    // Asked after isRestoreNeeded answered true: true leaves restoring to
    // the provider. The base throws lang::Exception "Restore not supported for '{0}'".
    virtual bool restoresAutomatically();
    // Whether earlier purchases must be restored when the provider is selected.
    virtual bool isRestoreNeeded(bool restored) = 0;
    // True when a report's purchase id is the queue's own transaction id.
    virtual bool reportsTransactionId();
    // Whether the provider can work at all on this system (true here).
    virtual bool isSupported();
    // Whether purchases can be made now.
    virtual bool isEnabled();
    // The base throws lang::Exception "Restore not supported for '{0}'".
    virtual void restorePurchases();
    // The provider's own start, once the products are known.
    virtual void initializeStore() = 0;

    // Keeps both, then fetches the provider's catalog: its products, then
    // initializeStore; a failed fetch reports CATALOG_FAILED.
    void initialize(Identity* identity, InitializationCallback callback);
    // Replaces both callbacks, then restorePurchases (whose exception passes).
    void restore(RestoreDoneCallback done, RestoreFailedCallback failed);
    void setPurchaseListener(PaymentProviderPurchaseListener* listener) { m_purchaseListener = listener; }
    std::vector<catalog::Product>& getProducts() { return m_products; }
    void setProducts(const std::vector<catalog::Product>& products) { m_products = products; }
    Identity* getIdentity() const { return m_identity.get(); }

protected:
    void initializationDone(Status status);
    void purchaseDone(const catalog::Product& product, PurchaseInfo::PurchaseStatus status,
                      const std::string& purchaseId, const Data& data);
    void purchaseFailed(const catalog::Product& product, PurchaseInfo::PurchaseStatus status);
    void restoreDone(const std::vector<std::string>& purchaseIds);
    void restoreFailed();

private:
    void onCatalogFetched(std::vector<catalog::Product>& products);
    void onCatalogFetchFailed(const std::string& message);
    void callbackNotSet(const char* function) const;

    std::vector<catalog::Product> m_products;
    catalog::Catalog* m_catalog;
    PaymentProviderPurchaseListener* m_purchaseListener = nullptr;
    lang::Ptr<Identity> m_identity;
    InitializationCallback m_initializationCallback;
    RestoreDoneCallback m_restoreDoneCallback;
    RestoreFailedCallback m_restoreFailedCallback;
};

}  // namespace qcs::payment
