#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cloud/payment/Payment.h"
#include "cloud/payment/PaymentQueueListener.h"
#include "cloud/payment/PurchaseCallback.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace qcs {
class Identity;
}

namespace qcs::catalog {
class Catalog;
}

namespace qcs::wallet {
class Balance;
class Voucher;
class Wallet;
}  // namespace qcs::wallet

namespace qcs::payment {

class CloudPurchaseHandler;
class PaymentBroker;
class PaymentProvider;
class PaymentQueue;
class Purchase;

// What stands behind the payment facade: the catalogs, the broker and the
// purchase handler, the payment queue, the selected provider and, for an
// account identity, the wallet. Main thread, except the workers of code
// redemption and reward verification, which hold only copies and the
// identity by reference count.
//
// Every result is posted to a later frame by a closure; once the facade has
// gone (close()) a closure calls nothing. A closure whose target is a callback held here reads it
// when it runs and calls nothing when it has become empty.
//
// A restore ends: when the provider fails it, when every purchase the
// provider reported has come through the queue with a final status (any
// status but pending and connection error), or after RESTORE_TIMEOUT_S of
// frame time (a success when the provider has reported, else a failure), so
// that busy never stays on.
class PaymentImpl : public lang::Object, public PaymentQueueListener {
public:
    using ProviderRelease = std::function<void(PaymentProvider*)>;

    PaymentImpl(Identity* identity, const std::string& clientBundleId, const std::string& providerId,
                const Payment::ProviderMaker& maker, ProviderRelease release);
    ~PaymentImpl() override;

    // The facade goes away: results still to come are dropped and the
    // wallet's and the queue's requests are let go.
    void close();

    Payment::ErrorStatus initialize(const Payment::ProviderSelectedCallback& onProviderSelected,
                                    const Payment::ErrorCallback& onError,
                                    const Payment::PurchaseStatusCallback& onPurchaseStatus);
    bool isEnabled() const;
    int32_t getFlags() const { return m_flags; }
    float getPurchaseLimit() const;
    std::vector<catalog::Product> getCatalog() const;
    Payment::ErrorStatus buy(const catalog::Product& product, const Payment::PurchaseStatusCallback& onSuccess,
                             const Payment::PurchaseErrorCallback& onError, std::string& transactionId,
                             const Payment::PurchaseStatusCallback& onStatusChanged);
    Payment::ErrorStatus restore(const Payment::ProviderSelectedCallback& onSuccess,
                                 const Payment::ErrorCallback& onError,
                                 const Payment::PurchaseStatusCallback& onPurchaseStatus);
    Payment::ErrorStatus startRedeem(const std::string& code, const Payment::RedeemSuccessCallback& onSuccess,
                                     const Payment::ErrorCallback& onError);
    Payment::ErrorStatus startVerifyRewardRule(const std::string& ruleId,
                                               const Payment::RewardSuccessCallback& onSuccess,
                                               const Payment::ErrorCallback& onError);

    // PaymentQueueListener
    void onPaymentQueueReady(bool withinPurchaseLimit) override;
    void onTransactionUpdated(const Purchase& purchase) override;
    void onPurchaseLimitExceeded() override;

    bool isInitialized() const { return m_initialized; }
    bool isBusy() const { return m_busy; }
    bool isRestoring() const { return m_restoring; }
    wallet::Wallet* getWallet() const { return m_wallet.get(); }
    PaymentProvider* getProvider() const { return m_provider.get(); }

    // Frame seconds after which a restore that has not ended is ended.
    static constexpr float RESTORE_TIMEOUT_S = 120.0f;

private:
    void initializeProvider();
    void onProviderInitialized(PaymentProvider* provider, int status);
    void onPaymentProviderSelected(const std::string& id);
    void saveCatalog();
    void onInitializeCompleted(const Payment::ProviderSelectedCallback& selected, const Payment::ErrorCallback& error);
    void onWalletError(const Payment::ErrorCallback& error, const std::string& message, int errorStatus);
    void onPaymentError(int code, const std::string& message);

    std::string purchase(const std::string& productId);
    void onPurchaseStatusChanged(const Purchase& purchase);
    // Starts a provider restore; throws what the provider throws.
    void startRestore();
    void onProviderRestoreDone(int restore, const std::vector<std::string>& purchaseIds);
    void onProviderRestoreFailed(int restore);
    void onRestoreTimeout(int restore);
    void onRestoreDone(bool success);
    void onWalletFetched(const Payment::ProviderSelectedCallback& success);
    void consumePendingVouchers();
    Payment::ErrorStatus consumeVoucher(const std::string& voucherId,
                                        const std::function<void(const std::string&)>& success,
                                        const Payment::ErrorCallback& error);
    void onConsumeSuccess(const std::function<void(const std::string&)>& success, const std::string& voucherId);
    void onConsumeError(const Payment::ErrorCallback& error, int code, const std::string& voucherId);

    // Runs body on a worker of its own; ERROR_UNEXPECTED when none started.
    // failedOnWorker reports what the body let out.
    static Payment::ErrorStatus start(std::function<void()> body, std::function<void(const std::string&)> failedOnWorker);
    // What every callback handed to the wallet, the catalogs, the provider,
    // the queue of calls or a worker holds in place of this object: none of
    // them keeps it alive (so it never dies on a worker), and once it is
    // closed impl is null and they call nothing. Read on the main thread only.
    struct Life {
        PaymentImpl* impl;
    };
    // Posts fn to a later frame; it runs only while the facade lives.
    static void post(const std::shared_ptr<Life>& life, std::function<void(PaymentImpl&)> fn);
    void post(std::function<void(PaymentImpl&)> fn);
    // Posts a call of the held callback *member with args, read when it runs.
    template <class F, class... A>
    void postHeld(F PaymentImpl::*member, A... args);
    // The callback to use for a result: own when set, else fallback when set, else null.
    template <class F>
    static F PaymentImpl::*target(F PaymentImpl::*own, F PaymentImpl::*fallback, const PaymentImpl& self);

    int32_t m_flags = 0;
    bool m_initialized = false;
    bool m_busy = false;
    lang::Ptr<Identity> m_identity;
    lang::Ptr<CloudPurchaseHandler> m_purchaseHandler;
    lang::Ptr<PaymentBroker> m_paymentBroker;
    std::unique_ptr<catalog::Catalog> m_catalog;
    std::unique_ptr<catalog::Catalog> m_rewardCatalog;
    std::unique_ptr<wallet::Wallet> m_wallet;
    std::string m_clientBundleId;
    std::string m_providerId;
    Payment::PurchaseStatusCallback m_purchaseStatusCallback;
    Payment::ProviderSelectedCallback m_providerSelectedCallback;
    Payment::ErrorCallback m_errorCallback;
    Payment::ProviderSelectedCallback m_restoreSuccessCallback;
    Payment::ErrorCallback m_restoreErrorCallback;
    std::map<std::string, PurchaseCallback> m_purchaseCallbacks;
    lang::Ptr<PaymentQueue> m_paymentQueue;
    lang::Ptr<PaymentProvider> m_provider;
    bool m_restoring = false;
    std::vector<std::string> m_restoredPurchaseIds;
    std::vector<std::string> m_purchasesDuringRestore;
    // Which restore the provider's reports and the time-out belong to.
    int m_restore = 0;
    bool m_restoreReported = false;
    ProviderRelease m_release;
    bool m_closed = false;
    const std::shared_ptr<Life> m_life;
};

}  // namespace qcs::payment
