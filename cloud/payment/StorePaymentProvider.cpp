/*
 * Connects the payment queue to the device's store. initializeStore must come first: it registers
 * the observer and requests the product descriptions, and storeCatalogLoaded then fills the map
 * that purchase looks products up in. A started payment comes back through the observer to
 * storePurchaseDone, which matches it to a catalog product and reports it; finishTransaction later
 * closes it at the store. The loading flag holds back pending updates until the products answer is
 * handled, and restored ids gather until the restore ends.
 */
#include "cloud/payment/StorePaymentProvider.h"

#include <cstdio>

#include "cloud/payment/PaymentProviderListener.h"
#include "cloud/payment/PaymentTransaction.h"
#include "cloud/payment/StoreKitDelegate.h"
#include "cloud/payment/StoreKitObserver.h"
#include "engine/lang/Analytics.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/Events.h"
#include "engine/util/BaseN.h"

namespace qcs::payment {

namespace {

const char kTag[] = "iOSStore";

bool hasProviderId(const catalog::Product& product, const std::string& storeIdentifier) {
    return product.getProviderProductId() == storeIdentifier;
}

// The store described every text the player will see.
bool isComplete(const pf::SimProduct& p) {
    return !p.identifier.empty() && p.hasPrice && !p.priceText.empty() && !p.title.empty() && !p.description.empty();
}

}  // namespace

const lang::event::Event<void(std::string, std::string, int, std::vector<char>, std::string)>&
StorePaymentProvider::purchaseCompleted() {
    // One object for the whole process, built on first use, so posters and listeners refer to the
    // same event.
    static const lang::event::Event<void(std::string, std::string, int, std::vector<char>, std::string)> event;
    return event;
}

StorePaymentProvider::StorePaymentProvider(catalog::Catalog* catalog, lang::Ptr<pf::SimStore> store)
    : PaymentProvider(catalog), m_store(store ? store : pf::SimStore::get()) {}

StorePaymentProvider::~StorePaymentProvider() {
    // Detached before the store is told, so that a call arriving during the removal cannot reach a
    // provider being destroyed.
    if (m_delegate) {
        m_delegate->detach();
        m_store->cancelRequests(m_delegate.get());
    }
    if (m_observer) {
        m_observer->detach();
        m_store->removeObserver(m_observer.get());
    }
}

std::string StorePaymentProvider::getId() const {
    return ID;
}

bool StorePaymentProvider::restoresAutomatically() {
    return true;
}

bool StorePaymentProvider::isRestoreNeeded(bool restored) {
    return !restored;
}

bool StorePaymentProvider::isEnabled() {
    return m_store->canMakePayments();
}

void StorePaymentProvider::initializeStore() {
    // A repeated start drops the old observer together with its kept transactions; the new one can
    // still finish those by searching the store's own list.
    if (m_observer) {
        m_observer->detach();
        m_store->removeObserver(m_observer.get());
        m_observer.reset();
    }
    m_catalogLoading = true;
    m_observer = std::make_unique<StoreKitObserver>(this, m_store.get());
    m_store->addObserver(m_observer.get());

    std::vector<std::string> identifiers;
    for (const catalog::Product& p : getProducts()) {
        const std::string& id = p.getProviderProductId();
        bool seen = false;
        // Catalog products may share a store identifier, and each identifier is requested once.
        for (const std::string& known : identifiers) seen = seen || known == id;
        if (!seen) identifiers.push_back(id);
    }
    // A new request's answer replaces the last one's: that one is dropped.
    if (m_delegate) {
        m_delegate->detach();
        m_store->cancelRequests(m_delegate.get());
    }
    m_delegate = std::make_unique<StoreKitDelegate>(this);
    m_store->requestProducts(identifiers, m_delegate.get());
}

void StorePaymentProvider::storeCatalogLoaded(const std::vector<pf::SimProduct>& storeProducts) {
    // Work is done on copies, so an answer rejected halfway leaves the current products and
    // descriptions as they were.
    std::vector<catalog::Product> products = getProducts();
    std::vector<catalog::Product> loaded;
    std::map<std::string, pf::SimProduct> described;
    for (const pf::SimProduct& sp : storeProducts) {
        // One incomplete description rejects the whole answer, including the products already
        // matched.
        if (!isComplete(sp)) {
            lang::log::write(kTag, __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                             "Received a corrupt product from StoreKit");
            // The answer is over: deferred updates must not wait for another.
            m_catalogLoading = false;
            initializationDone(PaymentProviderListener::INVALID_PRODUCT);
            return;
        }
        for (catalog::Product& p : products) {
            if (!hasProviderId(p, sp.identifier)) continue;
            // Set before the copy into loaded, so that the copy carries the store's texts and
            // price.
            p.setProviderInfo(sp.title, sp.priceText, sp.description);
            described.insert_or_assign(p.getId(), sp);
            loaded.push_back(p);
            break;
        }
    }
    // The map and the product list are replaced together. A catalog product the store did not
    // describe leaves the list here.
    m_storeProducts = std::move(described);
    setProducts(loaded);
    // Cleared before the listeners hear of it, so a pending update that follows from their
    // reaction is not dropped.
    m_catalogLoading = false;
    initializationDone(PaymentProviderListener::INITIALIZED);
}

void StorePaymentProvider::storeCatalogFailed(const std::string& error) {
    lang::log::write(kTag, __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                     "The store could not describe the products: %s", error.c_str());
    m_catalogLoading = false;
    initializationDone(PaymentProviderListener::CATALOG_FAILED);
}

const pf::SimProduct* StorePaymentProvider::findStoreProduct(const std::string& catalogProductId) const {
    auto it = m_storeProducts.find(catalogProductId);
    return it == m_storeProducts.end() ? nullptr : &it->second;
}

std::string StorePaymentProvider::purchase(PaymentTransaction* transaction) {
    const pf::SimProduct* storeProduct = findStoreProduct(transaction->getProduct().getId());
    if (!storeProduct) {
        // The failure is reported inside this call, before purchase returns.
        purchaseFailed(transaction->getProduct(), PurchaseInfo::FAILED);
        return "";
    }
    // Remembered before the payment is added, so the store's next update can find it. The store's
    // transaction id is not known yet, hence the empty return value.
    m_currentTransaction = transaction;
    m_store->addPayment(storeProduct->identifier, 1);
    return "";
}

std::string StorePaymentProvider::receiptData(const pf::SimTransaction& transaction) {
    return util::Base64::encode(std::string(transaction.receipt.begin(), transaction.receipt.end()));
}

void StorePaymentProvider::storePurchaseDone(const lang::Ptr<pf::SimTransaction>& transaction,
                                             PurchaseInfo::PurchaseStatus status) {
    // Returns before the current transaction is touched, so a pending update from an earlier run
    // does not use it up. The observer still keeps the store transaction.
    if (m_catalogLoading && status == PurchaseInfo::PENDING) return;
    // A pending purchase may stay open for long; with the store's id set on it, finishTransaction
    // can later name the right store transaction.
    if (PaymentTransaction* current = m_currentTransaction.get(); current && status == PurchaseInfo::PENDING)
        current->setPurchaseId(transaction->identifier);
    m_currentTransaction.reset();

    const std::string& identifier = transaction->productIdentifier;
    if (identifier.empty()) {
        lang::log::write(kTag, __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "Received a corrupt product from StoreKit");
        return;
    }
    const std::string purchaseId = transaction->identifier;
    // Collected before the product lookup, so the list also includes restored purchases of
    // products not sold here.
    if (status == PurchaseInfo::RESTORED) m_restoredPurchaseIds.push_back(purchaseId);

    const catalog::Product* product = nullptr;
    for (const catalog::Product& p : getProducts())
        if (hasProviderId(p, identifier)) {
            product = &p;
            break;
        }
    if (!product) return;  // not sold here: left unfinished for whoever sells it
    // The report may change the products (through the queue): keep a copy.
    const catalog::Product sold = *product;

    Data data;
    // These names are the class's StoreState values, 1 and 3, not the PurchaseInfo statuses of the
    // same names, 0 and 5. The test must stay on the state, not on status.
    if (transaction->state == PURCHASED || transaction->state == RESTORED)
        data["receipt-data"] = receiptData(*transaction);
    purchaseDone(sold, status, purchaseId, data);

    // Follows the report, so the queue has already heard of the purchase. Restored, failed and
    // cancelled purchases produce neither the log entry nor the event.
    if (status == PurchaseInfo::PENDING) {
        lang::analytics::log("fs_purchase_approval_sent", {{"product_id", identifier}});
    } else if (status == PurchaseInfo::PURCHASED) {
        char price[64];
        // "%f" prints six decimals: 4.99 becomes "4.990000".
        std::snprintf(price, sizeof price, "%f", static_cast<double>(sold.getReferencePrice()));
        lang::event::post(purchaseCompleted(), std::string(price), std::string("USD"), transaction->state,
                          transaction->receipt, purchaseId);
    }
}

void StorePaymentProvider::finishTransaction(PaymentTransaction* transaction) {
    // Before initializeStore there is no observer and nothing happens; an empty purchase id is
    // ignored by the observer.
    if (m_observer) m_observer->finishTransaction(transaction->getPurchaseId());
}

void StorePaymentProvider::restorePurchases() {
    // Leftover ids are dropped so that they are not counted in the new restore's result.
    if (!m_restoredPurchaseIds.empty()) {
        lang::log::write(kTag, __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "Start restore purchases, but previous restore request is not finished yet.");
        m_restoredPurchaseIds.clear();
    }
    m_store->restoreCompletedTransactions();
}

void StorePaymentProvider::storeRestoreFinished() {
    std::vector<std::string> ids;
    // The member is emptied before the report, so a restore started from within restoreDone begins
    // with a clean list.
    ids.swap(m_restoredPurchaseIds);
    restoreDone(ids);
}

void StorePaymentProvider::storeRestoreFailed() {
    // The ids collected so far stay in the list until the next restorePurchases clears them.
    restoreFailed();
}

}  // namespace qcs::payment
