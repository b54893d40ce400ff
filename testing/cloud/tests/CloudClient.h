#pragma once

#include <string>
#include <vector>

namespace localcloud_test {

// One answer as the engine's HTTP client (libcurl) saw it.
struct Reply {
    int status = 0;
    std::string body;
    std::vector<std::string> headers;  // "Name: value"
    std::string failure;                // the transport failure's text; empty when an answer came
};

// A request through net::HttpRequest: method "GET", "POST" or "DELETE";
// header lines "Name: value"; timeoutMs 0 for the client's default; caFile
// the certificate to trust for https.
Reply call(const std::string& method, const std::string& url, const std::string& body = std::string(),
           const std::vector<std::string>& headers = {}, int timeoutMs = 0, const std::string& caFile = "");

// Sends bytes as they are over a plain connection to 127.0.0.1:port and
// returns what comes back until the server closes it.
std::string rawExchange(int port, const std::string& bytes);

// gzip of bytes (zlib, level 9).
std::string gzip(const std::string& bytes);

}  // namespace localcloud_test
