/*
 * Recomputes the OAuth 1.0 signature of a recorded request and refuses the request when it
 * differs. The header's verify and verifyConsumer both call parse first, which reads the
 * Authorization header and tests what needs no secret, and then check, which signs the base string
 * and uses up the nonce. The order matters: check reads parameters that parse has proved present.
 * The nonces are the only state that changes, and m_lock guards them because requests are handled
 * on several threads.
 */
#include "testing/cloud/OAuthVerifier.h"

#include <algorithm>
#include <cctype>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "testing/cloud/PercentDecoder.h"

namespace localcloud {

OAuthVerifier::OAuthVerifier(std::string consumerKey, std::string consumerSecret)
    : m_consumerKey(std::move(consumerKey)), m_consumerSecret(std::move(consumerSecret)) {}

// Once the nonces are gone, a request seen before passes again while its timestamp is still within
// the window.
void OAuthVerifier::forgetNonces() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_nonces.clear();
}

std::string OAuthVerifier::encode(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // High half of the byte first, in upper case, as the signature is taken over this
            // exact text: "/" is 0x2F and becomes "%2F".
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::optional<std::map<std::string, std::string>> OAuthVerifier::parseHeader(const std::string& header) {
    const std::string scheme = "OAuth ";
    // The scheme is compared with its case and its one space, so "oauth " is refused.
    if (header.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
    std::map<std::string, std::string> pairs;
    size_t at = scheme.size();
    while (at < header.size()) {
        while (at < header.size() && (header[at] == ' ' || header[at] == ',')) ++at;
        if (at >= header.size()) break;
        const size_t equals = header.find('=', at);
        // A value must open with a quote right after the "=". In a="1", b="2" the name runs up to
        // "=", the value up to the next quote, and the loop goes on behind that quote.
        if (equals == std::string::npos || equals + 1 >= header.size() || header[equals + 1] != '"')
            return std::nullopt;
        const size_t close = header.find('"', equals + 2);
        if (close == std::string::npos) return std::nullopt;
        const std::string name = PercentDecoder::decode(header.substr(at, equals - at), false);
        // Names are compared after decoding, so a repeated parameter is refused however it is
        // spelled.
        if (pairs.count(name)) return std::nullopt;
        pairs[name] = PercentDecoder::decode(header.substr(equals + 2, close - equals - 2), false);
        at = close + 1;
    }
    return pairs;
}

std::string OAuthVerifier::baseString(const CloudRecord& request, const std::map<std::string, std::string>& oauth) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // Names and values are decoded and then encoded again, so that different spellings of one
    // character in the request give the same base string.
    for (const auto& [name, value] : PercentDecoder::decodePairs(request.query, true))
        pairs.emplace_back(encode(name), encode(value));
    const std::string type = request.header("Content-Type");
    // Searched for rather than compared, so that a charset after the type does no harm. Form
    // fields of other body types are not signed.
    if (type.find("application/x-www-form-urlencoded") != std::string::npos)
        for (const auto& [name, value] : request.form) pairs.emplace_back(encode(name), encode(value));
    // The signature cannot cover itself, and OAuth leaves the realm out of the signed parameters.
    for (const auto& [name, value] : oauth)
        if (name != "oauth_signature" && name != "realm") pairs.emplace_back(encode(name), encode(value));
    // Sorted by encoded name, then encoded value, so the order in the request does not count. The
    // pairs b=2 and a=1 give "a=1&b=2", which the last step encodes once more to "a%3D1%26b%3D2".
    // Repeated names all stay in.
    std::sort(pairs.begin(), pairs.end());
    std::string normalised;
    for (const auto& [name, value] : pairs) normalised += (normalised.empty() ? "" : "&") + name + "=" + value;
    std::string host = request.header("Host");
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    // The default port is not part of the signed address: "localhost:80" becomes "localhost",
    // while "localhost:8080" ends in "080" and stays whole.
    if (host.size() > 3 && host.compare(host.size() - 3, 3, ":80") == 0) host.resize(host.size() - 3);
    const std::string uri = "http://" + host + request.path;
    return request.method + "&" + encode(uri) + "&" + encode(normalised);
}

std::string OAuthVerifier::hmacSha1Base64(const std::string& key, const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), digest, &length);
    // Base64 turns every 3 bytes begun into 4 characters, and EVP_EncodeBlock adds a closing zero,
    // hence the + 1. The 20 bytes of SHA-1 give 28 characters; the returned size leaves the zero
    // out.
    unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    const int size = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
    return std::string(reinterpret_cast<const char*>(encoded), static_cast<size_t>(size));
}

OAuthVerifier::Result OAuthVerifier::parse(const CloudRecord& request, int64_t nowMs, bool tokenRequired) {
    if (request.headerCount("Authorization") != 1) return {false, "", "one Authorization header expected", {}};
    const std::optional<std::map<std::string, std::string>> oauth = parseHeader(request.header("Authorization"));
    if (!oauth) return {false, "", "not an OAuth header", {}};
    auto get = [&](const char* name) {
        auto it = oauth->find(name);
        return it == oauth->end() ? std::string() : it->second;
    };
    if (get("oauth_consumer_key") != m_consumerKey) return {false, "", "wrong consumer key", {}};
    if (get("oauth_signature_method") != "HMAC-SHA1") return {false, "", "wrong signature method", {}};
    if (oauth->count("oauth_version") && get("oauth_version") != "1.0") return {false, "", "wrong version", {}};
    // Empty counts as missing here. Without tokenRequired the token is not looked at;
    // verifyConsumer then refuses a request that carries one.
    if ((tokenRequired && get("oauth_token").empty()) || get("oauth_signature").empty() || get("oauth_nonce").empty())
        return {false, "", "a parameter is missing", {}};
    const std::string timestamp = get("oauth_timestamp");
    // At most 12 digits and nothing else, so std::stoll can neither throw nor overflow.
    if (timestamp.empty() || timestamp.size() > 12 ||
        !std::all_of(timestamp.begin(), timestamp.end(), [](unsigned char c) { return std::isdigit(c); }))
        return {false, "", "bad timestamp", {}};
    const int64_t seconds = std::stoll(timestamp);
    // Both ends are allowed: with the clock at 1,000,000 s, timestamps from 999,700 to 1,000,300
    // pass.
    if (seconds < nowMs / 1000 - WINDOW_S || seconds > nowMs / 1000 + WINDOW_S)
        return {false, "", "stale timestamp", {}};
    return {true, get("oauth_token"), "", *oauth};
}

OAuthVerifier::Result OAuthVerifier::check(const CloudRecord& request, const std::string& tokenSecret,
                                           const Result& parsed) {
    // Both secrets are encoded, so the "&" between them is the only one in the key. It stays when
    // the token's secret is empty.
    const std::string key = encode(m_consumerSecret) + "&" + encode(tokenSecret);
    const std::string expected = hmacSha1Base64(key, baseString(request, parsed.oauth));
    if (expected != parsed.oauth.at("oauth_signature")) return {false, "", "wrong signature", {}};
    // Reached only with a right signature, so a wrongly signed request does not use up a nonce.
    // Lookup and insertion are one step under the lock: of two equal requests at once, one gets
    // through.
    std::lock_guard<std::mutex> guard(m_lock);
    // A nonce is good once per timestamp and token.
    if (!m_nonces.insert(parsed.oauth.at("oauth_timestamp") + ":" + parsed.oauth.at("oauth_nonce")).second)
        return {false, "", "nonce used before", {}};
    return parsed;
}

}  // namespace localcloud
