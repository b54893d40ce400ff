#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cloud/payment/wallet/Balance.h"
#include "cloud/payment/wallet/Voucher.h"
#include "cloud/payment/wallet/WalletCallbacks.h"

namespace qcs {
class Identity;
}

namespace qcs::wallet {

class WalletImpl;

// The client of the cloud's wallet service for one identity and one payment
// provider: fetches the vouchers and balances kept for the player, consumes
// vouchers, and keeps the last state received with the available purchase
// limit. Requests run one at a time per wallet, in the order asked, each on
// a worker of its own; results reach the callbacks on the main thread.
//
// fetch, consume and move may be called from any thread and return at once
// (no lock is held across an exchange). The other operations belong to the
// main thread. Destroying the wallet drops its queued requests: none of
// their callbacks is called, also not that of a request already running.
class Wallet {
public:
    using FetchSuccess = WalletCallbacks::FetchSuccess;
    using ConsumeSuccess = WalletCallbacks::ConsumeSuccess;
    using MoveSuccess = WalletCallbacks::MoveSuccess;
    using Error = WalletCallbacks::Error;

    // identity authenticates every request (kept by reference count).
    Wallet(Identity* identity, const std::string& provider);
    ~Wallet();
    Wallet(const Wallet&) = delete;
    Wallet& operator=(const Wallet&) = delete;

    // GET "state": the vouchers, balances and limit.
    void fetch(const FetchSuccess& success, const Error& error);
    // POST "consume" of the voucher. error gets the code and the voucher id.
    // A failure without a judgement on the voucher (no answer, an answer
    // that cannot be read, a status below 200 or above 406) is tried again
    // at the back of the queue after a growing delay of frame time, a
    // bounded number of times; then error gets the last code.
    void consume(const std::string& voucherId, const ConsumeSuccess& success, const Error& error);
    // POST "move": the source account's wallet joins this one. The source's
    // access token goes in the body (over https or loopback only) and is
    // never logged.
    void move(IdentityLevel2* source, const MoveSuccess& success, const Error& error);

    // Copies of the state of the last answers.
    std::vector<Voucher> getVouchers() const;
    std::vector<Balance> getBalances() const;
    float getAvailableLimit() const;
    const std::string& getProvider() const;

    // The persisted ids of vouchers whose consume was started and not yet
    // settled (the settings registry); vouchers listed there are left out
    // of getVouchers. Main thread (one writer thread for the record).
    static std::vector<std::string> getPendingConsumes();
    static void addPendingConsume(const std::string& voucherId);
    static void removePendingConsume(const std::string& voucherId);

private:
    std::shared_ptr<WalletImpl> m_impl;
};

}  // namespace qcs::wallet
