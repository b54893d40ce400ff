/*
 * Parses the URL once with curl's own parser, then puts each stored line through a chain of tests,
 * where the first that fails drops the line. Lines that pass are rebuilt field by field in store
 * order. Nothing is kept between calls but constant strings, and a URL that curl can't parse gives
 * an empty list.
 */
#include "engine/net/CookieLines.h"

#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <strings.h>

namespace net {

namespace {

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        // Empty fields are kept, so "a\t\tb" gives three fields and a cookie with an empty value
        // still has its seven.
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

bool endsWithNoCase(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           strcasecmp(text.c_str() + (text.size() - tail.size()), tail.c_str()) == 0;
}

bool domainMatches(const std::string& host, std::string domain, bool tailmatch) {
    if (!tailmatch) return strcasecmp(host.c_str(), domain.c_str()) == 0;
    if (!domain.empty() && domain[0] == '.') domain.erase(0, 1);
    if (strcasecmp(host.c_str(), domain.c_str()) == 0) return true;
    std::string tail(1, '.');
    tail += domain;
    return endsWithNoCase(host, tail);
}

// RFC 6265 path-match: equal, or a prefix ending at a "/" boundary.
bool pathMatches(const std::string& requestPath, const std::string& cookiePath) {
    if (cookiePath.empty() || requestPath == cookiePath) return true;
    if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0) return false;
    // The request path is strictly longer here, so the index is in range. "/docs" covers "/docs/a"
    // but not "/docsearch".
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

struct UrlParts {
    std::string scheme, host, path;
};

bool splitUrl(const std::string& url, UrlParts& parts) {
    CURLU* u = curl_url();
    if (!u) return false;
    bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    auto get = [&](CURLUPart part, std::string& out) {
        char* text = nullptr;
        // A part that curl can't supply leaves its string empty.
        if (curl_url_get(u, part, &text, 0) == CURLUE_OK && text) out = text;
        curl_free(text);
    };
    if (ok) {
        get(CURLUPART_SCHEME, parts.scheme);
        get(CURLUPART_HOST, parts.host);
        get(CURLUPART_PATH, parts.path);
    }
    curl_url_cleanup(u);
    if (parts.path.empty()) parts.path.assign(1, '/');
    return ok;
}

}  // namespace

std::vector<std::string> cookieLinesForUrl(const std::vector<std::string>& storeLines, const std::string& url,
                                           std::time_t now) {
    std::vector<std::string> result;
    UrlParts parts;
    if (!splitUrl(url, parts)) return result;
    bool https = strcasecmp(parts.scheme.c_str(), "https") == 0;
    static const std::string kHttpOnly = "#HttpOnly_", kTrue = "TRUE", kFalse = "FALSE";
    for (const std::string& line : storeLines) {
        std::vector<std::string> f = splitTabs(line);
        if (f.size() != 7) continue;
        std::string domain = f[0];
        // Tested before the plain "#" case, since HttpOnly cookies would otherwise be dropped as
        // comment lines.
        if (domain.compare(0, kHttpOnly.size(), kHttpOnly) == 0)
            domain.erase(0, kHttpOnly.size());
        else if (!domain.empty() && domain[0] == '#')
            continue;
        bool tailmatch = f[1] == "TRUE";
        bool secure = f[3] == "TRUE";
        long long expires = std::strtoll(f[4].c_str(), nullptr, 10);
        if (!domainMatches(parts.host, domain, tailmatch)) continue;
        if (!pathMatches(parts.path, f[2])) continue;
        if (secure && !https) continue;
        // Zero marks a session cookie, which passes; an expiry equal to now already counts as
        // expired.
        if (expires != 0 && expires <= static_cast<long long>(now)) continue;
        std::string expiry;
        if (expires != 0) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.0f", static_cast<double>(expires));
            expiry = buffer;
        }
        // The domain keeps any leading dot, because domainMatches strips it from its own copy.
        std::string out = domain;
        for (const std::string* part : std::initializer_list<const std::string*>{
                 &kTrue, &f[2], secure ? &kTrue : &kFalse, &expiry, &f[5], &f[6]}) {
            out += '\t';
            out += *part;
        }
        result.push_back(std::move(out));
    }
    return result;
}

}  // namespace net
