#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cloud/identity/IdentityLevel2.h"
#include "cloud/payment/wallet/Balance.h"
#include "cloud/payment/wallet/Voucher.h"
#include "engine/lang/Ptr.h"

namespace qcs::wallet {

// What one queued request calls back; a request fills its own success
// callback, the error callback and its argument. An empty callback is
// skipped. Callbacks run on the main thread.
struct WalletCallbacks {
    using FetchSuccess = std::function<void(const std::vector<Balance>& balances, const std::vector<Voucher>& vouchers)>;
    using ConsumeSuccess = std::function<void(const std::string& voucherId, const std::vector<Voucher>& vouchers)>;
    using MoveSuccess = std::function<void(IdentityLevel2* source, const std::string& provider)>;
    // code: an HTTP status, -1 for no answer, -4 for an answer that cannot
    // be read. text: the failure's message; for a consume, the voucher id.
    using Error = std::function<void(int32_t code, const std::string& text)>;

    FetchSuccess fetchSuccess;
    ConsumeSuccess consumeSuccess;
    MoveSuccess moveSuccess;
    Error error;
    std::string voucherId;             // consume
    lang::Ptr<IdentityLevel2> source;  // move: held until the request is done
    int attempt = 0;                   // consume: retries made so far
};

}  // namespace qcs::wallet
