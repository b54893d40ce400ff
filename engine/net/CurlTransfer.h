#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"

namespace net {

// One transfer over a curl easy handle, on the calling thread: the
// transport under HttpRequest::Impl.
class CurlTransfer {
public:
    struct Options {
        std::string url;
        const char* method = "GET";         // GET, POST, PUT or DELETE
        const std::string* body = nullptr;  // sent for POST and PUT, not copied
        const std::map<std::string, std::string>* headers = nullptr;
        long timeoutMs = 60000;
        HttpRequest::ProgressFunction progress;
        HttpRequest::WriteFunction write;
        // Set from another thread: the transfer stops, also while idle.
        const std::atomic<bool>* cancel = nullptr;
        std::string caFile;
        uint64_t maxBodySize = HttpRequest::DEFAULT_MAX_BODY_SIZE;
        const HttpRequest::RedirectCheck* redirectCheck = nullptr;  // not copied
    };

    // Runs the transfer on `handle`, a new CURL* that has run nothing yet
    // (a reset handle would leak curl's cookie-file entry). On success the
    // response holds status, URL, header lines, body and cookie lines; on
    // failure its status is 0 and `error` says why. An exception thrown by a
    // callback ends the transfer and is rethrown here.
    static void run(void* handle, const Options& options, HttpResponse& response, std::string& error);
};

}  // namespace net
