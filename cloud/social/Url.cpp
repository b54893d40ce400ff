/*
 * Splits a URL into scheme, host, path, query and fragment, and rejects text that does not fit the
 * syntax. Characters and percent escapes are checked first, then parts are cut off one at a time,
 * so each step sees only what the earlier ones left. The full text is kept beside the parts.
 */
#include "cloud/social/Url.h"

#include <cstring>

namespace social {

namespace {

bool isAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHex(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Unreserved, reserved and "%".
bool isUriChar(char c) {
    // strchr also finds the terminating zero of its string, so without the first test a NUL
    // character would pass as allowed.
    return isAlpha(c) || isDigit(c) || (c != '\0' && std::strchr("-._~:/?#[]@!$&'()*+,;=%", c) != nullptr);
}

bool isScheme(const std::string& text) {
    if (text.empty() || !isAlpha(text[0])) return false;
    for (char c : text)
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

}  // namespace

std::optional<Url> Url::parse(const std::string& text) {
    if (text.empty()) return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!isUriChar(c)) return std::nullopt;
        // "%2F" passes; "a%2" fails because i + 2 = 3 reaches the size.
        if (c == '%' && (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))) return std::nullopt;
    }
    const size_t hash = text.find('#');
    if (hash != std::string::npos && text.find('#', hash + 1) != std::string::npos) return std::nullopt;

    Url url;
    url.m_text = text;
    std::string rest = text;
    // The fragment goes before the query because a "?" after "#" belongs to the fragment: "a#b?c"
    // has fragment "b?c" and no query.
    if (hash != std::string::npos) {
        url.m_fragment = rest.substr(hash + 1);
        rest.resize(hash);
    }
    const size_t question = rest.find('?');
    if (question != std::string::npos) {
        url.m_query = rest.substr(question + 1);
        rest.resize(question);
    }
    const size_t colon = rest.find(':');
    const size_t slash = rest.find('/');
    // A colon after the first slash is part of the path, as in "a/b:c". A leading colon gives an
    // empty scheme, which is rejected.
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) {
        std::string scheme = rest.substr(0, colon);
        if (!isScheme(scheme)) return std::nullopt;
        url.m_scheme = std::move(scheme);
        rest.erase(0, colon + 1);
    }
    std::string authority;
    // "//h/p" gives authority "h" and leaves "/p" as the path.
    if (rest.compare(0, 2, "//") == 0) {
        const size_t end = rest.find('/', 2);
        authority = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
        rest = end == std::string::npos ? std::string() : rest.substr(end);
    }
    // Brackets belong to an IP-literal host and nowhere else.
    if (rest.find_first_of("[]") != std::string::npos) return std::nullopt;
    if (url.m_query && url.m_query->find_first_of("[]") != std::string::npos) return std::nullopt;
    if (url.m_fragment && url.m_fragment->find_first_of("[]") != std::string::npos) return std::nullopt;
    url.m_path = rest;

    // User information before the last "@" is left out of the host.
    const size_t at = authority.rfind('@');
    std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
    if (!host.empty() && host[0] == '[') {
        const size_t close = host.find(']');
        if (close == std::string::npos) return std::nullopt;
        // "[::1]:80" gives host "[::1]", brackets kept; only a port may follow them.
        const std::string after = host.substr(close + 1);
        if (!after.empty() && after[0] != ':') return std::nullopt;
        host.resize(close + 1);
        if (host.find('[', 1) != std::string::npos) return std::nullopt;
        for (size_t i = 1; i < after.size(); ++i)
            if (!isDigit(after[i])) return std::nullopt;
    } else {
        if (host.find_first_of("[]") != std::string::npos) return std::nullopt;
        const size_t portColon = host.find(':');
        if (portColon != std::string::npos) {
            // The port must be digits but may be empty, so "h:" gives host "h". It survives only
            // in the full text.
            for (size_t i = portColon + 1; i < host.size(); ++i)
                if (!isDigit(host[i])) return std::nullopt;
            host.resize(portColon);
        }
    }
    if (at != std::string::npos && authority.substr(0, at).find_first_of("[]") != std::string::npos)
        return std::nullopt;
    url.m_host = host;
    return url;
}

}  // namespace social
