/*
 * Forwards each call to a shared WalletImpl, which does the work, so users of Wallet depend only
 * on this thin front. Its destructor clears the queue, which ends the callbacks.
 */
#include "cloud/payment/wallet/Wallet.h"

#include "cloud/payment/wallet/WalletImpl.h"

namespace qcs::wallet {

Wallet::Wallet(Identity* identity, const std::string& provider)
    : m_impl(std::make_shared<WalletImpl>(identity, provider)) {}

Wallet::~Wallet() {
    // A running request keeps the implementation until its completion,
    // which then finds the queue cleared and calls nothing.
    m_impl->clearQueue();
}

void Wallet::fetch(const FetchSuccess& success, const Error& error) {
    m_impl->fetch(success, error);
}

void Wallet::consume(const std::string& voucherId, const ConsumeSuccess& success, const Error& error) {
    m_impl->consume(voucherId, success, error);
}

void Wallet::move(IdentityLevel2* source, const MoveSuccess& success, const Error& error) {
    m_impl->move(source, success, error);
}

// Returns a copy, so a caller's list does not change when a later answer arrives.
std::vector<Voucher> Wallet::getVouchers() const {
    return m_impl->getVouchers();
}

std::vector<Balance> Wallet::getBalances() const {
    return m_impl->getBalances();
}

float Wallet::getAvailableLimit() const {
    return m_impl->getAvailableLimit();
}

const std::string& Wallet::getProvider() const {
    return m_impl->getProvider();
}

// This and the two functions below need no wallet and name no account or provider, so every wallet
// shares one record.
std::vector<std::string> Wallet::getPendingConsumes() {
    return WalletImpl::getPendingConsumes();
}

void Wallet::addPendingConsume(const std::string& voucherId) {
    WalletImpl::addPendingConsume(voucherId);
}

void Wallet::removePendingConsume(const std::string& voucherId) {
    WalletImpl::removePendingConsume(voucherId);
}

}  // namespace qcs::wallet
