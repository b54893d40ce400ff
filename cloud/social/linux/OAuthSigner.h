#pragma once

#include <cstdint>
#include <string>

#include "cloud/core/Parameters.h"

namespace social {

// OAuth 1.0a request signing with HMAC-SHA1 (the signer the Twitter and
// system Weibo services sign their requests with). The signature covers the
// method, the URL without its query and every parameter (the URL's query,
// the request's own parameters and the oauth_* ones); it travels in the
// "Authorization: OAuth ..." header. The secrets never leave the signer.
class OAuthSigner {
public:
    struct Credentials {
        std::string consumerKey;
        std::string consumerSecret;
        std::string token;        // "" for none (no oauth_token is sent)
        std::string tokenSecret;  // may be ""
    };

    // RFC 3986 percent-encoding: every byte but A-Z a-z 0-9 - . _ ~.
    static std::string percentEncode(const std::string& text);
    // The base string URI: scheme and host in lower case, the default port
    // (80 for http, 443 for https) dropped, the path kept ("/" when empty),
    // no query or fragment. "" for a URL that is not absolute http(s).
    static std::string baseStringUri(const std::string& url);
    // The pairs of the URL's query, decoded ("+" is a space), in order.
    static qcs::ParameterList queryParameters(const std::string& url);
    // METHOD "&" enc(base URI) "&" enc(normalised parameters): every pair
    // encoded, sorted by name then value, joined with "=" and "&".
    static std::string baseString(const std::string& method, const std::string& url,
                                  const qcs::ParameterList& parameters);
    // base64(HMAC-SHA1(enc(consumerSecret) "&" enc(tokenSecret), baseString)).
    static std::string signature(const std::string& baseString, const std::string& consumerSecret,
                                 const std::string& tokenSecret);
    // The oauth_* parameters before signing, in the order they are sent:
    // consumer key, nonce, signature method, timestamp, token (when there is
    // one), version "1.0".
    static qcs::ParameterList oauthParameters(const Credentials& credentials, const std::string& nonce,
                                              int64_t timestamp);
    // "Authorization: OAuth " and the oauth_* parameters with the signature,
    // each name="encoded value", joined by ", ". parameters: the request's
    // own (query or form) parameters besides those of the URL.
    static std::string authorizationHeader(const std::string& method, const std::string& url,
                                           const qcs::ParameterList& parameters, const Credentials& credentials,
                                           const std::string& nonce, int64_t timestamp);
    // The same with a fresh nonce and the current time.
    static std::string authorizationHeader(const std::string& method, const std::string& url,
                                           const qcs::ParameterList& parameters, const Credentials& credentials);
    // 32 random letters and digits.
    static std::string newNonce();
    // Standard base64 with padding.
    static std::string base64(const std::string& bytes);
};

}  // namespace social
