#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "testing/cloud/CloudRecord.h"

namespace localcloud {

// Checks the OAuth 1.0a HMAC-SHA1 signature of a request, recomputed with
// the cloud's own code (its own percent-encoding, its own base string,
// OpenSSL's HMAC): the consumer key, the token and its secret, the
// signature method and version, the timestamp (within WINDOW_S of the
// cloud's clock) and the nonce (never twice) must all hold.
class OAuthVerifier {
public:
    static constexpr int64_t WINDOW_S = 300;
    struct Result {
        bool ok = false;
        std::string token;   // the oauth_token of a good request
        std::string reason;  // why a request was refused
        std::map<std::string, std::string> oauth;  // the header's oauth_* pairs
    };

    OAuthVerifier(std::string consumerKey, std::string consumerSecret);

    // tokenSecret: the secret of a known token, nullopt for an unknown one.
    template <class Lookup>
    Result verify(const CloudRecord& request, int64_t nowMs, const Lookup& tokenSecret) {
        Result result = parse(request, nowMs);
        if (!result.ok) return result;
        const std::optional<std::string> secret = tokenSecret(result.token);
        if (!secret) return {false, "", "unknown token", {}};
        return check(request, *secret, result);
    }
    // A request signed with the consumer alone (no oauth_token), as a
    // request-token request is.
    Result verifyConsumer(const CloudRecord& request, int64_t nowMs) {
        Result result = parse(request, nowMs, false);
        if (!result.ok) return result;
        if (result.oauth.count("oauth_token")) return {false, "", "a token where none belongs", {}};
        return check(request, "", result);
    }
    void forgetNonces();

    // RFC 3986 encoding of every byte but A-Z a-z 0-9 - . _ ~.
    static std::string encode(const std::string& text);
    // The oauth_* pairs of an "Authorization: OAuth ..." header, decoded.
    static std::optional<std::map<std::string, std::string>> parseHeader(const std::string& header);
    // The signature base string of a request as the cloud received it.
    static std::string baseString(const CloudRecord& request, const std::map<std::string, std::string>& oauth);
    static std::string hmacSha1Base64(const std::string& key, const std::string& text);

private:
    Result parse(const CloudRecord& request, int64_t nowMs, bool tokenRequired = true);
    Result check(const CloudRecord& request, const std::string& tokenSecret, const Result& parsed);

    std::string m_consumerKey;
    std::string m_consumerSecret;
    std::mutex m_lock;
    std::set<std::string> m_nonces;
};

}  // namespace localcloud
