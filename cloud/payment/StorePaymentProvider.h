#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cloud/payment/PaymentProvider.h"
#include "cloud/payment/PaymentTransaction.h"
#include "cloud/payment/PurchaseInfo.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/WeakPtr.h"
#include "engine/lang/event/Event.h"
#include "engine/pf/SimProduct.h"
#include "engine/pf/SimStore.h"
#include "engine/pf/SimTransaction.h"

namespace qcs::payment {

class PaymentTransaction;
class StoreKitDelegate;
class StoreKitObserver;

// The payment provider of the device's app store ("iOSStore"), over the
// engine's local store (pf::SimStore): it asks the store to describe the
// catalog's products, starts store payments for purchase transactions,
// turns the store's transaction updates into purchase reports, finishes a
// store transaction when the payment queue says so, and runs the store's
// restore. Main thread; the store answers in later turns of the main loop.
//
// Store states and the statuses reported: purchased -> PURCHASED with
// "receipt-data" (base64 of the receipt bytes); failed -> CANCELLED for the
// store's error 2, else FAILED, and the store transaction is finished at
// once; restored -> RESTORED with "receipt-data"; deferred -> PENDING
// without data; purchasing -> nothing.
class StorePaymentProvider : public PaymentProvider {
public:
    // The store's transaction states as the provider reads them.
    enum StoreState { PURCHASING = 0, PURCHASED = 1, FAILED = 2, RESTORED = 3, DEFERRED = 4 };

    static constexpr const char* ID = "iOSStore";
    // The store's error code of a payment the player cancelled.
    static constexpr int PAYMENT_CANCELLED = 2;

    // store null: the process's store (pf::SimStore::get()).
    explicit StorePaymentProvider(catalog::Catalog* catalog, lang::Ptr<pf::SimStore> store = nullptr);
    ~StorePaymentProvider() override;

    std::string getId() const override;
    // Starts the store payment of the transaction's product; a product the
    // store did not describe reports FAILED at once. Always "".
    std::string purchase(PaymentTransaction* transaction) override;
    // Finishes the store transaction of the transaction's purchase id, and
    // only that one.
    void finishTransaction(PaymentTransaction* transaction) override;
    bool restoresAutomatically() override;          // true
    bool isRestoreNeeded(bool restored) override;   // !restored
    bool isEnabled() override;                      // the store lets payments be made
    // Starts the store's restore; a restore still running is started over.
    void restorePurchases() override;
    // Registers the observer (the store may then deliver transactions left
    // from earlier runs) and asks the store to describe the products.
    void initializeStore() override;

    // The store's answers (from the delegate and the observer).
    void storeCatalogLoaded(const std::vector<pf::SimProduct>& storeProducts);
    void storeCatalogFailed(const std::string& error);
    void storePurchaseDone(const lang::Ptr<pf::SimTransaction>& transaction, PurchaseInfo::PurchaseStatus status);
    void storeRestoreFinished();
    void storeRestoreFailed();

    // Between initializeStore and the handling of the products answer.
    bool isCatalogLoading() const { return m_catalogLoading; }
    // Store transaction ids restored since the last restore request.
    const std::vector<std::string>& getRestoredPurchaseIds() const { return m_restoredPurchaseIds; }
    const pf::SimProduct* findStoreProduct(const std::string& catalogProductId) const;
    pf::SimStore* getStore() const { return m_store.get(); }

    // Base64 of the transaction's receipt bytes, as they are.
    static std::string receiptData(const pf::SimTransaction& transaction);

    // Posted for every purchased store transaction: the product's reference
    // price ("%f"), the currency, the store state, the receipt bytes and the
    // store transaction id.
    static const lang::event::Event<void(std::string, std::string, int, std::vector<char>, std::string)>&
    purchaseCompleted();

private:
    lang::Ptr<pf::SimStore> m_store;
    std::map<std::string, pf::SimProduct> m_storeProducts;  // by catalog product id
    std::unique_ptr<StoreKitDelegate> m_delegate;
    std::unique_ptr<StoreKitObserver> m_observer;
    // The transaction whose payment started last, until the next store
    // update; weak, since the queue may drop it first.
    lang::WeakPtr<PaymentTransaction> m_currentTransaction;
    bool m_catalogLoading = true;
    std::vector<std::string> m_restoredPurchaseIds;
};

}  // namespace qcs::payment
