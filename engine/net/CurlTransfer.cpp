#include "engine/net/CurlTransfer.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <curl/curl.h>
#include <exception>
#include <vector>

#include "engine/Settings.h"
#include "engine/lang/String.h"
#include "engine/net/CookieLines.h"
#include "engine/net/CurlShare.h"
#include "engine/net/UrlParts.h"

namespace net {

namespace {

struct Progress {
    const CurlTransfer::Options* options = nullptr;
    HttpResponse* response = nullptr;
    CURL* curl = nullptr;
    uint64_t downloaded = 0;
    bool aborted = false;   // a callback said stop
    bool tooLarge = false;  // the collected body went over the limit
    std::exception_ptr thrown;
    // The answer being received: its status and whether it names a Location.
    long status = 0;
    bool hasLocation = false;
    // The answer is a redirect that will be followed: its body is nobody's.
    bool skipBody = false;
};

bool followed(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

size_t onData(char* data, size_t size, size_t count, void* user) {
    auto& p = *static_cast<Progress*>(user);
    size_t n = size * count;
    if (n == 0) return 0;
    if (p.skipBody) return n;
    try {
        p.downloaded += n;
        if (p.options->write) {
            if (p.options->write(data, static_cast<unsigned long>(n)) != n) {
                p.aborted = true;
                return 0;
            }
        } else {
            if (p.response->body.size() + n > p.options->maxBodySize) {
                p.tooLarge = true;
                return 0;
            }
            if (p.response->body.empty()) {
                // One allocation for a body of announced size, not a doubling series.
                curl_off_t announced = -1;
                curl_easy_getinfo(p.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
                if (announced > 0 && static_cast<uint64_t>(announced) <= p.options->maxBodySize)
                    p.response->body.reserve(static_cast<size_t>(announced));
            }
            p.response->body.append(data, n);
        }
        if (p.options->progress) {
            double received = static_cast<double>(p.downloaded), chunk = static_cast<double>(n);
            if (!p.options->progress(received, received, chunk, chunk)) {
                p.aborted = true;
                return 0;
            }
        }
    } catch (...) {
        // Nothing may unwind through curl's C frames.
        p.thrown = std::current_exception();
        return 0;
    }
    return n;
}

// curl calls it while the transfer waits too (at least about once a
// second), so a cancel needs no data to arrive.
int onTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& p = *static_cast<Progress*>(user);
    if (p.options->cancel && p.options->cancel->load()) {
        p.aborted = true;
        return 1;
    }
    return 0;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto& p = *static_cast<Progress*>(user);
    size_t n = size * count;
    try {
        std::string line(data, n);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        std::vector<std::string>& lines = p.response->headers;
        if (line.compare(0, 5, "HTTP/") == 0) {
            // A new answer (after a redirect or a 1xx): only the last one counts.
            lines.clear();
            size_t space = line.find(' ');
            p.status = space == std::string::npos ? 0 : std::atol(line.c_str() + space + 1);
            p.hasLocation = false;
            p.skipBody = false;
        } else if (line.empty()) {
            // The end of an answer's header lines.
            p.skipBody = followed(p.status) && p.hasLocation;
        } else if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            if (!lines.empty()) {
                size_t start = line.find_first_not_of(" \t");
                lines.back() += ' ';
                lines.back().append(line, start == std::string::npos ? line.size() : start);
            }
        } else if (!line.empty()) {
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                size_t start = line.find_first_not_of(" \t", colon + 1);
                std::string entry = line.substr(0, colon);
                if (lang::toLowerCase(entry) == "location") p.hasLocation = true;
                entry += ": ";
                if (start != std::string::npos) entry.append(line, start);
                lines.push_back(std::move(entry));
            }
        }
    } catch (...) {
        p.thrown = std::current_exception();
        return 0;
    }
    return n;
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    bool add(const std::string& line) {
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (!next) return false;
        list = next;
        return true;
    }
};

std::vector<std::string> storeLines(CURL* curl) {
    std::vector<std::string> lines;
    curl_slist* cookies = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_COOKIELIST, &cookies) == CURLE_OK) {
        for (curl_slist* c = cookies; c; c = c->next) lines.emplace_back(c->data);
        curl_slist_free_all(cookies);
    }
    return lines;
}

bool startsWith(const std::string& text, const char* prefix) {
    return lang::toLowerCase(text.substr(0, std::char_traits<char>::length(prefix))) == prefix;
}

const std::string& userAgent() {
    static const std::string agent = std::string("tessel/") + settings::kVersion;
    return agent;
}

}  // namespace

void CurlTransfer::run(void* handle, const Options& options, HttpResponse& response, std::string& error) {
    CURL* curl = static_cast<CURL*>(handle);
    response = HttpResponse();

    Progress progress;
    progress.options = &options;
    progress.response = &response;
    progress.curl = curl;
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    // The caller's header lines go to the URL's own origin only; a redirect
    // elsewhere gets the request without them (they may carry credentials).
    HeaderList headers, plainHeaders;
    bool ok = true;
    bool expectSet = false;
    if (options.headers) {
        for (const auto& [name, value] : *options.headers) {
            if (name == "expect") expectSet = true;
            // curl drops a header written "name:" with nothing after it; the
            // "name;" form sends it with an empty value.
            bool blank = value.find_first_not_of(" \t") == std::string::npos;
            ok = ok && headers.add(blank ? name + ";" : name + ":" + value);
        }
    }
    // The 100-continue round trip is not wanted for large bodies.
    if (!expectSet) ok = ok && headers.add("Expect:");
    ok = ok && plainHeaders.add("Expect:");
    if (!ok) {
        error = "Unable to create a URL Connection";
        return;
    }

    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, hop by hop, so that each hop's headers
    // and scheme can be checked.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &progress);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &progress);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent().c_str());
    if (options.cancel) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onTransferInfo);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &progress);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
    if (void* share = CurlShare::handle()) curl_easy_setopt(curl, CURLOPT_SHARE, share);
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing read from disk
    if (!options.write)
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBodySize));

    static const std::string emptyBody;
    const std::string& body = options.body ? *options.body : emptyBody;
    auto setMethod = [&](const std::string& method) {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
        if (method == "POST" || method == "PUT") {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
            if (method == "PUT") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
        } else {
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
            if (method == "DELETE") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE");
        }
    };

    // The time-out covers the whole request, every hop included.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
    const std::string origin = originOf(options.url);
    std::string url = options.url;
    std::string method = options.method;
    CURLcode result = CURLE_OK;
    constexpr int kMaxRedirects = 10;
    for (int hop = 0;; ++hop) {
        long left = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count());
        if (left <= 0) {
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        if (options.cancel && options.cancel->load()) {
            progress.aborted = true;
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        setMethod(method);
        // The first hop is the caller's own URL.
        bool sameOrigin = hop == 0 || (!origin.empty() && originOf(url) == origin);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, sameOrigin ? headers.list : plainHeaders.list);
        // Traffic to a loopback host stays on the machine, which is why it
        // may go in clear: a proxy from the environment (http_proxy,
        // ALL_PROXY) would carry it off. Other hosts keep the environment's.
        curl_easy_setopt(curl, CURLOPT_NOPROXY, isLoopbackHost(hostOf(url)) ? "*" : nullptr);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, left);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, left);
        progress.status = 0;
        progress.hasLocation = false;
        progress.skipBody = false;
        result = curl_easy_perform(curl);
        if (result != CURLE_OK || progress.thrown) break;

        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        char* location = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
        if (!followed(code) || !location || !*location) break;
        std::string next = location;
        if (hop >= kMaxRedirects) {
            error = "Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed";
            break;
        }
        if (startsWith(url, "https:") && startsWith(next, "http:")) {
            error = "Refusing the redirect from " + url + " to " + next + ": it leaves https for http";
            break;
        }
        if (options.redirectCheck && *options.redirectCheck) {
            bool allowed = false;
            try {
                allowed = (*options.redirectCheck)(next);
            } catch (...) {
                // Refused: the handle still points into this frame.
            }
            if (!allowed) {
                error = "Refusing the redirect to " + next;
                break;
            }
        }
        // As browsers do: 303 asks for a GET, and so do 301 and 302 after a POST.
        if (code == 303 || ((code == 301 || code == 302) && method == "POST")) method = "GET";
        url = next;
    }
    // The handle keeps no pointer into this frame past here.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    if (options.cancel) {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, nullptr);
    }

    if (progress.thrown) {
        response.status = 0;
        std::rethrow_exception(progress.thrown);
    }
    if (!error.empty()) {
        response = HttpResponse();
        return;
    }
    if (result != CURLE_OK) {
        response.status = 0;
        if (progress.aborted) {
            error = "Operation was aborted by a call-back function";
        } else if (result == CURLE_OPERATION_TIMEDOUT) {
            error = "HTTP request did timeout";
        } else if (progress.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            error = "HTTP response body exceeds ";
            error += std::to_string(options.maxBodySize);
            error += " bytes";
        } else if (errorBuffer[0]) {
            error = errorBuffer;
        } else if (const char* text = curl_easy_strerror(result); text && *text) {
            error = text;
        } else {
            error = "The HTTP connection failed";
        }
        return;
    }

    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    char* effective = nullptr;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
    response.url = effective ? effective : url;
    response.cookies = cookieLinesForUrl(storeLines(curl), response.url, std::time(nullptr));
    response.status = static_cast<int>(code);
    if (response.status == 0) error = "The HTTP connection failed";
}

}  // namespace net
