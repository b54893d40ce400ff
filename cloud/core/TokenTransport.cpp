#include "cloud/core/TokenTransport.h"

#include <cstdlib>
#include <curl/curl.h>

#include "engine/lang/String.h"

namespace qcs {

namespace {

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
        pos = end + 1;
    }
    return parts == 4;
}

bool isLoopbackHost(const std::string& host) {
    return host == "localhost" || host == "[::1]" || isLoopbackIPv4(host);
}

std::string urlPart(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    std::string out;
    if (curl_url_get(url, which, &text, 0) == CURLUE_OK && text) out = text;
    curl_free(text);
    return out;
}

}  // namespace

bool mayCarryCredentials(const std::string& url) {
    CURLU* parsed = curl_url();
    if (!parsed) return false;
    bool allowed = false;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        const std::string scheme = lang::toLowerCase(urlPart(parsed, CURLUPART_SCHEME));
        const std::string host = lang::toLowerCase(urlPart(parsed, CURLUPART_HOST));
        allowed = scheme == "https" || (scheme == "http" && isLoopbackHost(host));
    }
    curl_url_cleanup(parsed);
    return allowed;
}

}  // namespace qcs
