// Any bytes as a wallet answer: reading it either succeeds or fails with the
// code -4 and the wallet's message, nothing else; what it reads is sound
// (vouchers named, client data keys non-empty, no voucher of the pending
// list).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cloud/core/CloudServiceException.h"
#include "cloud/payment/wallet/WalletImpl.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> pending = {"pending", "v2"};
    qcs::wallet::WalletImpl::State state;
    try {
        qcs::wallet::WalletImpl::parseState(body, state, pending);
    } catch (const qcs::CloudServiceException& e) {
        check(e.getErrorCode() == -4);
        check(std::string(e.what()).rfind("Response JSON parsing failed: ", 0) == 0);
    }
    if (state.vouchers)
        for (const auto& v : *state.vouchers) {
            check(v.getId() != "pending" && v.getId() != "v2");
            check(v.getSourceType() >= qcs::wallet::Voucher::PURCHASE &&
                  v.getSourceType() <= qcs::wallet::Voucher::UNKNOWN);
            for (const auto& [key, value] : v.getClientData()) check(!key.empty());
            qcs::wallet::Voucher copy = v;
            check(copy.getClientData() == v.getClientData());
        }
    return 0;
}
