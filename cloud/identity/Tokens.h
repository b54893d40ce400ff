#pragma once

#include <cstdint>
#include <string>

namespace util {
class JSON;
}

namespace qcs {

// The tokens of one identity, a plain value copied freely between threads.
// Times are seconds since 1970 (the clock of time()) in 64 bits.
class Tokens {
public:
    // Renewal starts this long before the server's expiry...
    static constexpr int64_t RENEWAL_MARGIN = 600;
    // ...or, for a lifetime shorter than twice the margin, half-way through
    // it, so that a short-lived token is still used before it is renewed.
    // Lifetimes are capped at a hundred years: such a token never expires in
    // practice, and the sum with the current time stays far inside int64.
    static constexpr int64_t MAX_LIFETIME = int64_t(100) * 365 * 24 * 3600;

    std::string accessToken;   // empty: not logged in
    std::string refreshToken;
    std::string segments;      // decimal numbers joined by ", "
    int64_t expiresAt = 0;     // absolute expiry; 0 or less: none known, never expires
    int64_t renewalMargin = RENEWAL_MARGIN;  // seconds before expiresAt that count as expired

    Tokens() = default;
    // Note the order: the expiry before the segments.
    Tokens(const std::string& accessToken, const std::string& refreshToken, int64_t expiresAt,
           const std::string& segments);
    // A login seed from a stored refresh token: no access token, no expiry.
    Tokens(const std::string& refreshToken, const std::string& segments);
    // From a session answer object: "segments" an array of numbers (each
    // written as a 64-bit integer, joined by ", "), "userAuth" an object with
    // the strings "accessToken" and "refreshToken" and the number
    // "expiresIn". A missing member throws util::JSON::KeyNotFound, one of
    // another kind util::JSON::BadType.
    explicit Tokens(const util::JSON& answer);

    // Tokens that live for expiresIn seconds from now: an expiresIn of 0 or
    // less never expires; a short one renews half-way (RENEWAL_MARGIN).
    static Tokens withLifetime(const std::string& accessToken, const std::string& refreshToken, int64_t expiresIn,
                               const std::string& segments, int64_t now);

    // Expired: no access token, or an expiry that is set and now is at
    // least expiresAt minus the margin (clamped to 0 ... RENEWAL_MARGIN).
    bool isExpired() const;
    bool isExpired(int64_t now) const;
    // Three empty strings, no expiry.
    void clear();

    // Seconds since 1970 by time().
    static int64_t now();
};

}  // namespace qcs
