#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cloud/payment/PurchaseInfo.h"
#include "cloud/payment/catalog/Product.h"
#include "engine/lang/Ptr.h"

namespace qcs {
class Identity;
}

namespace qcs::catalog {
class Catalog;
}

namespace qcs::payment {

class PaymentImpl;
class PaymentProvider;

// The one object through which the game buys the cloud catalog's products:
// it selects and initializes a payment provider, buys and restores through
// it, redeems promotion codes and verifies reward rules. Every operation is
// called on the main thread and answers at once with an ErrorStatus; later
// results reach the callbacks on the main thread in a later frame, never
// inside the call that caused them.
class Payment {
public:
    enum ErrorStatus : int32_t {
        SUCCESS = 0,
        ERROR_GENERAL = -1,
        ERROR_PROVIDER_NOT_AVAILABLE = -2,
        ERROR_PURCHASE_LIMIT_EXCEEDED = -3,
        ERROR_NOT_INITIALIZED = -4,
        ERROR_CATALOG = -5,
        ERROR_WALLET = -7,
        ERROR_PROVIDER_DISABLED = -10,
        ERROR_PRODUCT_NOT_AVAILABLE = -11,
        ERROR_PURCHASE_FAILED = -12,
        ERROR_CONSUME = -14,
        ERROR_RESTORE = -15,
        ERROR_CALLBACK_MISSING = -16,
        ERROR_BUSY = -17,
        ERROR_NO_ACCOUNT = -19,
        ERROR_CLOUD_CALLBACK_MISSING = -20,
        ERROR_LOGIN_CANCELLED = -21,
        ERROR_LOGIN_FAILED = -22,
        REDEEM_ERROR = -30,
        REDEEM_CODE_NOT_FOUND = -31,
        REDEEM_CODE_EXPIRED = -32,
        REDEEM_MAX_REDEEMS_EXCEEDED = -33,
        REDEEM_MAX_ACCOUNTS_EXCEEDED = -34,
        REDEEM_CODE_NOT_YET_VALID = -35,
        REDEEM_RATE_LIMIT_EXCEEDED = -36,
        REDEEM_PRODUCT_NOT_FOUND = -37,
        REWARD_ERROR = -40,
        REWARD_PRODUCT_NOT_FOUND = -41,
        REWARD_RATE_LIMIT_EXCEEDED = -42,
        REWARD_RULE_NOT_FOUND = -43,
        ERROR_UNEXPECTED = -101,
    };

    using ProviderSelectedCallback = std::function<void(const std::string& providerId)>;
    using ErrorCallback = std::function<void(int code, const std::string& message)>;
    using PurchaseStatusCallback = std::function<void(const PurchaseInfo&)>;
    using PurchaseErrorCallback = std::function<void(int status, const PurchaseInfo&)>;
    using RedeemSuccessCallback = std::function<void(const std::string& code, const std::string& voucherId)>;
    using RewardSuccessCallback = std::function<void(const std::string& id, int nextAvailable)>;
    // Makes the provider of an id (empty: the platform's default) for a
    // catalog; null when there is none.
    using ProviderMaker = std::function<lang::Ptr<PaymentProvider>(const std::string& id, catalog::Catalog* catalog)>;

    // identity is held by reference count. No request is sent before initialize.
    Payment(Identity* identity, const std::string& clientBundleId, const std::string& providerId);
    // The same with providers from maker in place of the platform's factory.
    Payment(Identity* identity, const std::string& clientBundleId, const std::string& providerId,
            const ProviderMaker& maker);
    // Results that arrive afterwards are dropped.
    ~Payment();
    Payment(const Payment&) = delete;
    Payment& operator=(const Payment&) = delete;

    // The ids of the providers this platform offers.
    static std::vector<std::string> getAvailableProviders();

    ErrorStatus initialize(const ProviderSelectedCallback& onProviderSelected, const ErrorCallback& onError,
                           const PurchaseStatusCallback& onPurchaseStatus);
    bool isEnabled() const;
    // The flags word: 1 the provider needs a restore at selection, 2 it
    // restores by itself, 8 the identity is an account.
    int32_t supportsAutomaticRestore() const;
    float getPurchaseLimit() const;
    std::vector<catalog::Product> getCatalog() const;
    ErrorStatus buy(const catalog::Product& product, const PurchaseStatusCallback& onSuccess,
                    const PurchaseErrorCallback& onError, const PurchaseStatusCallback& onStatusChanged);
    ErrorStatus restore(const ProviderSelectedCallback& onSuccess, const ErrorCallback& onError,
                        const PurchaseStatusCallback& onPurchaseStatus);
    ErrorStatus redeem(const std::string& code, const RedeemSuccessCallback& onSuccess, const ErrorCallback& onError);
    ErrorStatus verifyRewardRule(const std::string& ruleId, const RewardSuccessCallback& onSuccess,
                                 const ErrorCallback& onError);

    // The flags bits.
    static constexpr int32_t RESTORE_NEEDED = 1;
    static constexpr int32_t RESTORES_AUTOMATICALLY = 2;
    static constexpr int32_t ACCOUNT_IDENTITY = 8;

private:
    lang::Ptr<PaymentImpl> m_impl;
};

}  // namespace qcs::payment
