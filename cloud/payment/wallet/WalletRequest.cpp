/*
 * Gives each wallet request its service, version, path and time-out.
 */
#include "cloud/payment/wallet/WalletRequest.h"

namespace qcs::wallet {

WalletRequest::WalletRequest(const std::string& path) : HalvernRequest("wallet", "3.0", path) {
    setTimeout(TIMEOUT_MS);
}

}  // namespace qcs::wallet
