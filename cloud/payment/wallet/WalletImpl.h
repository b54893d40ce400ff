#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cloud/core/Identity.h"
#include "cloud/payment/wallet/Balance.h"
#include "cloud/payment/wallet/Voucher.h"
#include "cloud/payment/wallet/WalletAsyncRequest.h"
#include "cloud/payment/wallet/WalletCallbacks.h"
#include "engine/lang/Mutex.h"
#include "engine/lang/Ptr.h"
#include "engine/util/JSON.h"

namespace qcs::wallet {

// The wallet's state, request queue and lock (see Wallet). Held by shared
// ownership: the facade, each running worker and each posted completion
// keep it alive; a scheduled consume retry holds it weakly. The lock
// guards every field; it is never held across a network exchange nor while
// a callback runs.
class WalletImpl : public std::enable_shared_from_this<WalletImpl> {
public:
    using Queue = std::deque<std::pair<WalletAsyncRequest, WalletCallbacks>>;

    // What one answer carries; an absent part leaves the wallet's as it is.
    struct State {
        std::optional<std::vector<Voucher>> vouchers;
        std::optional<std::vector<Balance>> balances;
        std::optional<float> availableLimit;
    };

    WalletImpl(Identity* identity, const std::string& provider);

    void fetch(const WalletCallbacks::FetchSuccess& success, const WalletCallbacks::Error& error);
    void consume(const std::string& voucherId, const WalletCallbacks::ConsumeSuccess& success,
                 const WalletCallbacks::Error& error, int attempt = 0);
    void move(IdentityLevel2* source, const WalletCallbacks::MoveSuccess& success,
              const WalletCallbacks::Error& error);
    // The facade goes: drops the queue; nothing is called any more.
    void clearQueue();

    std::vector<Voucher> getVouchers() const;
    std::vector<Balance> getBalances() const;
    float getAvailableLimit() const;
    const std::string& getProvider() const { return m_provider; }
    bool isBusy() const;

    // The answer's parts, in this order: "vouchers" (less the pending
    // consumes given), "balances", "availableLimit". Throws
    // qcs::CloudServiceException with code -4 ("Response JSON parsing
    // failed: ...") for an answer that is no JSON or a voucher or balance
    // lacking a required member; state then holds what was read before the
    // failing element (the vouchers read so far, nothing after them).
    static void parseState(const std::string& body, State& state, const std::vector<std::string>& pendingConsumes);
    // Replace the list by the array's elements (throwing util::JSON
    // exceptions as parseState tells; the list keeps what was read).
    static void setVouchers(const util::JSON& array, std::vector<Voucher>& vouchers,
                            const std::vector<std::string>& pendingConsumes);
    static void setBalances(const util::JSON& array, std::vector<Balance>& balances);

    // The pending-consume record of the settings registry.
    static util::JSON loadRecovery();
    static void saveRecovery(const util::JSON& list);
    static std::vector<std::string> getPendingConsumes();
    static void addPendingConsume(const std::string& voucherId);
    static void removePendingConsume(const std::string& voucherId);
    static const char* sectionKey();

    // The delay before the retry that follows `attempt` failed tries (30 s,
    // then twice as long each time up to MAX_RETRY_DELAY); frame time.
    static float retryDelay(int attempt);
    static constexpr float FIRST_RETRY_DELAY = 30.0f;
    static constexpr float MAX_RETRY_DELAY = 300.0f;
    // Retries of one consume before its error callback gets the last code.
    static constexpr int MAX_CONSUME_RETRIES = 5;
    // A consume failure with a code in this range is final.
    static bool isFinalConsumeCode(int32_t code) { return code >= 200 && code <= 406; }

private:
    void queue(WalletAsyncRequest kind, WalletCallbacks callbacks);
    // Under the lock: starts the front request on a worker.
    void startNext();
    // Worker bodies: the exchange, without the lock; then the answer applied
    // under it and the completion posted.
    void doNextFetch();
    void doNextConsume(const std::string& voucherId);
    void doNextMove(const lang::Ptr<IdentityLevel2>& source);
    // Each fills state as far as the answer could be read.
    void requestState(State& state);
    void requestConsume(const std::string& voucherId, State& state);
    void requestMove(const lang::Ptr<IdentityLevel2>& source, State& state);
    // The worker's common part: the exchange, the answer applied, the
    // completion posted (success or error).
    void perform(const std::function<void(State&)>& request, void (WalletImpl::*success)());
    bool isClosed() const;
    void apply(const State& state);
    // Completions, on the main thread.
    void onFetchSuccess();
    void onConsumeSuccess();
    void onMoveSuccess();
    void onError(int32_t code, const std::string& message);
    // Under the lock: takes the front's callbacks off the queue and starts
    // the next request; false when the queue was cleared.
    bool takeFront(WalletAsyncRequest& kind, WalletCallbacks& callbacks);

    mutable lang::Mutex m_lock;
    std::vector<Balance> m_balances;
    std::vector<Voucher> m_vouchers;
    const std::string m_provider;
    const lang::Ptr<Identity> m_identity;
    Queue m_queue;
    float m_availableLimit = 300.0f;
    bool m_closed = false;
};

}  // namespace qcs::wallet
