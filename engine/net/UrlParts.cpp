/*
 * Reads single parts of a URL through libcurl's URL parser and tells whether a host is the local
 * machine. Each query parses the URL anew into a short-lived handle and copies out the lower-cased
 * part; a failed parse leaves the result empty.
 */
#include "engine/net/UrlParts.h"

#include <cstdlib>
#include <curl/curl.h>

#include "engine/lang/String.h"

namespace net {

namespace {

struct ParsedUrl {
    CURLU* handle = curl_url();
    bool ok = false;
    explicit ParsedUrl(const std::string& url, unsigned int flags = 0) {
        ok = handle && curl_url_set(handle, CURLUPART_URL, url.c_str(), flags) == CURLUE_OK;
    }
    ~ParsedUrl() { curl_url_cleanup(handle); }
    ParsedUrl(const ParsedUrl&) = delete;
    ParsedUrl& operator=(const ParsedUrl&) = delete;

    bool part(CURLUPart which, std::string& out, unsigned int flags = 0) const {
        char* text = nullptr;
        const bool found = ok && curl_url_get(handle, which, &text, flags) == CURLUE_OK && text;
        if (found) out = lang::toLowerCase(text);
        // curl_url_get allocates the text, so it is released here on success and failure alike;
        // curl_free accepts null.
        curl_free(text);
        return found;
    }
};

// Exactly four decimal parts of 0 to 255, the first 127.
bool isLoopbackIPv4(const std::string& host) {
    int parts = 0;
    size_t pos = 0;
    while (pos <= host.size()) {
        size_t end = host.find('.', pos);
        if (end == std::string::npos) end = host.size();
        const std::string part = host.substr(pos, end - pos);
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const int value = std::atoi(part.c_str());
        if (value > 255 || (parts == 0 && value != 127)) return false;
        ++parts;
        // A trailing dot leaves pos equal to the size, so one more, empty part is read and
        // "127.0.0.1." is refused.
        pos = end + 1;
    }
    return parts == 4;
}

}  // namespace

std::string schemeOf(const std::string& url) {
    std::string scheme;
    ParsedUrl(url).part(CURLUPART_SCHEME, scheme);
    return scheme;
}

std::string hostOf(const std::string& url) {
    std::string host;
    ParsedUrl(url).part(CURLUPART_HOST, host);
    return host;
}

std::string originOf(const std::string& url) {
    ParsedUrl parsed(url, CURLU_GUESS_SCHEME);
    std::string scheme, host, port;
    if (!parsed.part(CURLUPART_SCHEME, scheme) || !parsed.part(CURLUPART_HOST, host) ||
        !parsed.part(CURLUPART_PORT, port, CURLU_DEFAULT_PORT))
        return std::string();
    return scheme + "://" + host + ":" + port;
}

// Compares exactly, so the host must already be lower case, as hostOf returns it.
bool isLoopbackHost(const std::string& host) {
    return host == "localhost" || host == "[::1]" || isLoopbackIPv4(host);
}

}  // namespace net
