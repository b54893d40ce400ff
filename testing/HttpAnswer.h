#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// One scripted answer of the loopback test server.
struct HttpAnswer {
    int status = 200;
    std::string contentType = "text/plain";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // When not empty the answer is sent with chunked transfer encoding, one
    // piece per chunk, and `body` is ignored.
    std::vector<std::string> chunks;
    // Waits before the status line is sent, and before every chunk after the
    // first. Both are cut short when the server stops.
    std::chrono::milliseconds delay{0};
    std::chrono::milliseconds chunkDelay{0};

    HttpAnswer& header(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    HttpAnswer& after(std::chrono::milliseconds wait) {
        delay = wait;
        return *this;
    }

    static HttpAnswer text(std::string body, std::string contentType = "text/plain") {
        HttpAnswer a;
        a.body = std::move(body);
        a.contentType = std::move(contentType);
        return a;
    }
    static HttpAnswer code(int status, std::string body = std::string()) {
        HttpAnswer a;
        a.status = status;
        a.body = std::move(body);
        return a;
    }
    static HttpAnswer redirect(std::string location, int status = 302) {
        HttpAnswer a;
        a.status = status;
        a.headers.emplace_back("Location", std::move(location));
        return a;
    }
    static HttpAnswer pieces(std::vector<std::string> chunks,
                             std::chrono::milliseconds chunkDelay = std::chrono::milliseconds(0)) {
        HttpAnswer a;
        a.contentType = "application/octet-stream";
        a.chunks = std::move(chunks);
        a.chunkDelay = chunkDelay;
        return a;
    }
};

}  // namespace testing_support
