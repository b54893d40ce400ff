// Any bytes as a session answer: text that parses as JSON is read into
// tokens, which either fails with the JSON value's own exceptions or gives
// tokens whose segments are decimal integers joined by ", " and whose expiry
// is none or within the capped lifetime from now.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud/identity/Tokens.h"
#include "engine/util/JSON.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    util::JSON answer;
    try {
        answer.parse(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const util::JSON::ParseError&) {
        return 0;
    }
    const int64_t before = qcs::Tokens::now();
    try {
        const qcs::Tokens tokens(answer);
        const int64_t after = qcs::Tokens::now();
        check(tokens.segments.find_first_not_of("-0123456789, ") == std::string::npos);
        check(tokens.segments.find(",,") == std::string::npos);
        check(tokens.expiresAt == 0 ||
              (tokens.expiresAt > before && tokens.expiresAt <= after + qcs::Tokens::MAX_LIFETIME));
    } catch (const util::JSON::JSONException&) {
    }
    return 0;
}
