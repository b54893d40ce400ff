/*
 * Builds signed OAuth 1.0a headers. A request's method, URL and parameters are reduced to one
 * canonical base string, which is hashed with a key made of the two secrets, and the result is
 * sent beside the oauth parameters it covers. The receiver repeats the same reduction, so
 * encoding, sorting and the dropping of default ports must match the standard byte for byte. The
 * functions are static and keep no state between calls, apart from a random generator for each
 * thread.
 */
#include "cloud/social/linux/OAuthSigner.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <random>

#include "cloud/core/HmacSha1.h"

namespace social {

namespace {

std::string lower(std::string text) {
    // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
    // for bytes above 127.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // -1 marks a character that is no hex digit; decode tests for it before using the value.
    return -1;
}

// Percent-decoding of a query piece; a bad escape is kept as written.
std::string decode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            // For "%2B" this gives 2 * 16 + 11 = 43, a "+". The index then moves over the two
            // digits and the loop steps past the last. A plus decoded this way stays a plus, since
            // each input position is read once.
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace

std::string OAuthSigner::percentEncode(const std::string& text) {
    return qcs::urlEncode(text);
}

std::string OAuthSigner::baseStringUri(const std::string& url) {
    const size_t colon = url.find("://");
    if (colon == std::string::npos) return std::string();
    const std::string scheme = lower(url.substr(0, colon));
    if (scheme != "http" && scheme != "https") return std::string();
    const size_t hostStart = colon + 3;
    size_t hostEnd = url.find_first_of("/?#", hostStart);
    if (hostEnd == std::string::npos) hostEnd = url.size();
    std::string authority = url.substr(hostStart, hostEnd - hostStart);
    // A URL with user info before an "@" is refused, as is one with no host.
    if (authority.empty() || authority.find('@') != std::string::npos) return std::string();
    authority = lower(authority);
    const size_t portColon = authority.rfind(':');
    // A "]" after the last colon means that the colon belongs to an IPv6 address such as "[::1]"
    // and starts no port.
    if (portColon != std::string::npos && authority.find(']', portColon) == std::string::npos) {
        const std::string port = authority.substr(portColon + 1);
        if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443") || port.empty())
            authority.resize(portColon);
    }
    size_t pathEnd = url.find_first_of("?#", hostEnd);
    if (pathEnd == std::string::npos) pathEnd = url.size();
    // The path keeps its letter case and its escapes as written, unlike the scheme and host.
    std::string path = url.substr(hostEnd, pathEnd - hostEnd);
    if (path.empty()) path = "/";
    return scheme + "://" + authority + path;
}

qcs::ParameterList OAuthSigner::queryParameters(const std::string& url) {
    qcs::ParameterList pairs;
    const size_t question = url.find('?');
    if (question == std::string::npos) return pairs;
    std::string query = url.substr(question + 1);
    // With no "#", find returns npos and substr keeps the whole query.
    query = query.substr(0, query.find('#'));
    size_t start = 0;
    // Setting start to end + 1 after the last piece puts it past the size, which ends the loop.
    // Empty pieces, as in "a=1&&b=2", are skipped.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string piece = query.substr(start, end - start);
        if (!piece.empty()) {
            // Only the first "=" splits, so "a=b=c" is the name "a" with the value "b=c". A piece
            // without one gets an empty value.
            const size_t equals = piece.find('=');
            if (equals == std::string::npos)
                pairs.emplace_back(decode(piece), std::string());
            else
                pairs.emplace_back(decode(piece.substr(0, equals)), decode(piece.substr(equals + 1)));
        }
        start = end + 1;
    }
    return pairs;
}

std::string OAuthSigner::baseString(const std::string& method, const std::string& url,
                                    const qcs::ParameterList& parameters) {
    std::vector<std::pair<std::string, std::string>> encoded;
    // Query pairs were decoded first, so encoding them here gives one uniform spelling: a space
    // written as "+" or "%20" ends up the same.
    for (const auto& [name, value] : queryParameters(url)) encoded.emplace_back(percentEncode(name), percentEncode(value));
    for (const auto& [name, value] : parameters) encoded.emplace_back(percentEncode(name), percentEncode(value));
    // Sorting must follow the encoding, because the order is that of the encoded text. Repeated
    // names are kept and ordered by value: b=2, a=3, a=1 become "a=1&a=3&b=2".
    std::sort(encoded.begin(), encoded.end());
    std::string normalised;
    for (const auto& [name, value] : encoded) normalised += (normalised.empty() ? "" : "&") + name + "=" + value;
    std::string upper = method;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The normalised parameters are encoded a second time, so "a=1&b=2" enters as "a%3D1%26b%3D2"
    // and leaves just two bare "&" as field separators.
    return upper + "&" + percentEncode(baseStringUri(url)) + "&" + percentEncode(normalised);
}

std::string OAuthSigner::signature(const std::string& baseString, const std::string& consumerSecret,
                                   const std::string& tokenSecret) {
    // The "&" stays in the key even when the token secret is empty, as in the step before a token
    // exists.
    qcs::HmacSha1 hmac(percentEncode(consumerSecret) + "&" + percentEncode(tokenSecret));
    hmac.update(baseString);
    return base64(hmac.final());
}

qcs::ParameterList OAuthSigner::oauthParameters(const Credentials& credentials, const std::string& nonce,
                                                int64_t timestamp) {
    qcs::ParameterList pairs = {{"oauth_consumer_key", credentials.consumerKey},
                                {"oauth_nonce", nonce},
                                {"oauth_signature_method", "HMAC-SHA1"},
                                {"oauth_timestamp", std::to_string(timestamp)}};
    // Both the base string and the header are built from this list, so leaving out the token here
    // keeps them in agreement.
    if (!credentials.token.empty()) pairs.emplace_back("oauth_token", credentials.token);
    pairs.emplace_back("oauth_version", "1.0");
    return pairs;
}

std::string OAuthSigner::authorizationHeader(const std::string& method, const std::string& url,
                                             const qcs::ParameterList& parameters, const Credentials& credentials,
                                             const std::string& nonce, int64_t timestamp) {
    qcs::ParameterList oauth = oauthParameters(credentials, nonce, timestamp);
    qcs::ParameterList all = parameters;
    all.insert(all.end(), oauth.begin(), oauth.end());
    // The signature is computed over "all" and added only to "oauth": it cannot cover itself, and
    // the request's own parameters are signed but not put in the header.
    oauth.emplace_back("oauth_signature",
                       signature(baseString(method, url, all), credentials.consumerSecret, credentials.tokenSecret));
    std::string header = "Authorization: OAuth ";
    bool first = true;
    for (const auto& [name, value] : oauth) {
        // The value is encoded because a base64 signature can hold "+", "/" and "=".
        header += (first ? "" : ", ") + percentEncode(name) + "=\"" + percentEncode(value) + "\"";
        first = false;
    }
    return header;
}

std::string OAuthSigner::authorizationHeader(const std::string& method, const std::string& url,
                                             const qcs::ParameterList& parameters, const Credentials& credentials) {
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return authorizationHeader(method, url, parameters, credentials, newNonce(), now);
}

std::string OAuthSigner::newNonce() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    // The bounds are inclusive and sizeof counts the terminating zero: 63 - 2 = 61 is the index of
    // the last character.
    std::uniform_int_distribution<size_t> pick(0, sizeof(alphabet) - 2);
    std::string nonce;
    for (int i = 0; i < 32; ++i) nonce.push_back(alphabet[pick(generator)]);
    return nonce;
}

std::string OAuthSigner::base64(const std::string& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Three bytes make four characters of six bits each. Writing i + 2 < size avoids the unsigned
    // wrap that size - 2 would have on short input.
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], alphabet[v & 63]};
    }
    // One or two bytes may be left over, and missing bits count as zero: "M" gives "TQ==" and "Ma"
    // gives "TWE=". Empty input matches neither case and gives "".
    if (i + 1 == bytes.size()) {
        const uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], '='};
    }
    return out;
}

}  // namespace social
