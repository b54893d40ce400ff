#pragma once

#include <cstdint>

namespace qcs::wallet {

// The kind of a queued wallet request.
enum WalletAsyncRequest : int32_t {
    FETCH = 0,
    CONSUME = 1,
    // Moves the wallet of a source account (named by its access token) to
    // the wallet's own identity.
    MOVE = 2,
};

}  // namespace qcs::wallet
