// Any bytes as an identity service's access answer: either one of the
// reader's two failures (code -1), or tokens with both tokens set and an
// expiry that is none or lies within the capped lifetime from now.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud/core/CloudServiceException.h"
#include "cloud/identity/AccessResponse.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int64_t before = qcs::Tokens::now();
    try {
        const qcs::Tokens tokens = qcs::parseAccessResponse(text);
        const int64_t after = qcs::Tokens::now();
        check(!tokens.accessToken.empty() && !tokens.refreshToken.empty());
        check(tokens.expiresAt == 0 ||
              (tokens.expiresAt > before && tokens.expiresAt <= after + qcs::Tokens::MAX_LIFETIME));
        check(tokens.renewalMargin >= 0 && tokens.renewalMargin <= qcs::Tokens::RENEWAL_MARGIN);
    } catch (const qcs::CloudServiceException& e) {
        const std::string message = e.what();
        check(e.getErrorCode() == -1);
        check(message == "JSON parse error when parsing access response" ||
              message == "Server responded with empty access token");
    }
    return 0;
}
