/*
 * Builds token sets and decides when they are due for renewal. A relative lifetime is turned once
 * into an absolute expiry and a margin, and the expiry test later needs only those two numbers and
 * the clock. The overloads that take the time as an argument hold the arithmetic; the others feed
 * them now().
 */
#include "cloud/identity/Tokens.h"

#include <algorithm>
#include <ctime>
#include <limits>

#include "cloud/core/JsonNumbers.h"
#include "engine/util/JSON.h"

namespace qcs {

Tokens::Tokens(const std::string& accessToken, const std::string& refreshToken, int64_t expiresAt,
               const std::string& segments)
    : accessToken(accessToken), refreshToken(refreshToken), segments(segments), expiresAt(expiresAt) {}

// With no access token the set counts as expired, so the first request for a token leads to a
// login.
Tokens::Tokens(const std::string& refreshToken, const std::string& segments)
    : refreshToken(refreshToken), segments(segments) {}

// The members are replaced only at the end, after all reads and type checks have passed. Segments
// 3 and 15 become "3, 15".
Tokens::Tokens(const util::JSON& answer) {
    std::string joined;
    for (const util::JSON& number : answer.getArray("segments")) {
        if (!joined.empty()) joined += ", ";
        joined += std::to_string(clampedInt64(number));
    }
    const util::JSON& auth = answer.get("userAuth");
    auth.checkType(util::JSON::Object);
    const std::string access = auth.getString("accessToken");
    const std::string refresh = auth.getString("refreshToken");
    const util::JSON& expiresIn = auth.get("expiresIn");
    expiresIn.checkType(util::JSON::Number);
    *this = withLifetime(access, refresh, clampedInt64(expiresIn), joined, now());
}

Tokens Tokens::withLifetime(const std::string& accessToken, const std::string& refreshToken, int64_t expiresIn,
                            const std::string& segments, int64_t now) {
    Tokens tokens(accessToken, refreshToken, 0, segments);
    // Leaves expiresAt at 0, which isExpired reads as no expiry.
    if (expiresIn <= 0) return tokens;
    const int64_t lifetime = std::min(expiresIn, MAX_LIFETIME);
    tokens.expiresAt = now + lifetime;
    // With now 1000, a lifetime of 300 gives expiry 1300 and margin 150, so renewal is due from
    // 1150. A lifetime of 3600 keeps the full 600.
    tokens.renewalMargin = std::min(RENEWAL_MARGIN, lifetime / 2);
    return tokens;
}

bool Tokens::isExpired() const {
    return isExpired(now());
}

bool Tokens::isExpired(int64_t now) const {
    // Tested first, because a set without an access token is expired even when it has no expiry.
    if (accessToken.empty()) return true;
    if (expiresAt <= 0) return false;
    // The field is public, so a value out of range is brought back before it is used.
    const int64_t margin = std::clamp<int64_t>(renewalMargin, 0, RENEWAL_MARGIN);
    // now >= expiresAt - margin, without overflowing near the ends of int64.
    if (now > std::numeric_limits<int64_t>::max() - margin) return true;
    return now + margin >= expiresAt;
}

void Tokens::clear() {
    accessToken.clear();
    refreshToken.clear();
    segments.clear();
    expiresAt = 0;
    renewalMargin = RENEWAL_MARGIN;
}

int64_t Tokens::now() {
    return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace qcs
