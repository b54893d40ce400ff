#pragma once

#include <string>

#include "cloud/core/HalvernRequest.h"

namespace qcs::wallet {

// A request of the wallet service: "wallet" "3.0" and the path.
class WalletRequest : public HalvernRequest {
public:
    explicit WalletRequest(const std::string& path);

    // Every wallet request has this bounded time-out.
    static constexpr int TIMEOUT_MS = 10000;
};

}  // namespace qcs::wallet
