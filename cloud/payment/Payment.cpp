/*
 * Forwards the public payment interface to a PaymentImpl, which holds the state and does the work.
 * The constructors differ only in where providers come from, and both create the implementation at
 * once, so the other methods use m_impl without a check. The implementation is counted by
 * reference and is closed explicitly when this object goes.
 */
#include "cloud/payment/Payment.h"

#include "cloud/payment/PaymentImpl.h"
#include "cloud/payment/PaymentProvider.h"
#include "cloud/payment/PaymentProviderFactory.h"

namespace qcs::payment {

Payment::Payment(Identity* identity, const std::string& clientBundleId, const std::string& providerId)
    : m_impl(new PaymentImpl(identity, clientBundleId, providerId, &PaymentProviderFactory::createProvider,
                             &PaymentProviderFactory::releaseProvider)) {}

// The maker replaces the factory, so no release function is passed: releaseProvider belongs with
// providers that createProvider made.
Payment::Payment(Identity* identity, const std::string& clientBundleId, const std::string& providerId,
                 const ProviderMaker& maker)
    : m_impl(new PaymentImpl(identity, clientBundleId, providerId, maker, nullptr)) {}

// Dropping m_impl alone would not end an implementation that something else still references, so
// it is closed first. This must stay ahead of the release of the pointer, which follows when the
// destructor's body is done.
Payment::~Payment() {
    m_impl->close();
}

std::vector<std::string> Payment::getAvailableProviders() {
    return PaymentProviderFactory::getAvailableProviders();
}

Payment::ErrorStatus Payment::initialize(const ProviderSelectedCallback& onProviderSelected,
                                         const ErrorCallback& onError, const PurchaseStatusCallback& onPurchaseStatus) {
    return m_impl->initialize(onProviderSelected, onError, onPurchaseStatus);
}

bool Payment::isEnabled() const {
    return m_impl->isEnabled();
}

// Returns the whole flags word, not a yes or no. A result of 10, for example, is 2 + 8: the
// provider restores by itself and the identity is an account. Test single bits with the constants.
int32_t Payment::supportsAutomaticRestore() const {
    return m_impl->getFlags();
}

float Payment::getPurchaseLimit() const {
    return m_impl->getPurchaseLimit();
}

std::vector<catalog::Product> Payment::getCatalog() const {
    return m_impl->getCatalog();
}

// PaymentImpl also hands out a transaction id, which this interface does not pass on; the local
// string only receives it.
Payment::ErrorStatus Payment::buy(const catalog::Product& product, const PurchaseStatusCallback& onSuccess,
                                  const PurchaseErrorCallback& onError, const PurchaseStatusCallback& onStatusChanged) {
    std::string transactionId;
    return m_impl->buy(product, onSuccess, onError, transactionId, onStatusChanged);
}

Payment::ErrorStatus Payment::restore(const ProviderSelectedCallback& onSuccess, const ErrorCallback& onError,
                                      const PurchaseStatusCallback& onPurchaseStatus) {
    return m_impl->restore(onSuccess, onError, onPurchaseStatus);
}

Payment::ErrorStatus Payment::redeem(const std::string& code, const RedeemSuccessCallback& onSuccess,
                                     const ErrorCallback& onError) {
    return m_impl->startRedeem(code, onSuccess, onError);
}

Payment::ErrorStatus Payment::verifyRewardRule(const std::string& ruleId, const RewardSuccessCallback& onSuccess,
                                               const ErrorCallback& onError) {
    return m_impl->startVerifyRewardRule(ruleId, onSuccess, onError);
}

}  // namespace qcs::payment
