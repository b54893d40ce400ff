#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace localcloud {

// What a route handler answers.
struct CloudAnswer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    // Extra header fields, in this order.
    std::vector<std::pair<std::string, std::string>> headers;
    // Non-empty: sent chunked, one piece per chunk (`body` is then ignored;
    // an empty piece is skipped, since it would end the body).
    std::vector<std::string> chunks;
    // A wait before every chunk after the first (progress tests); cut short
    // when the cloud stops, which also cuts the answer.
    std::chrono::milliseconds chunkDelay{0};

    // The value written compactly (invalid UTF-8 in strings replaced).
    static CloudAnswer json(const nlohmann::json& value, int status = 200);
    static CloudAnswer text(int status, std::string body, std::string contentType = "text/plain");
    // {"error": message}
    static CloudAnswer error(int status, const std::string& message);

    CloudAnswer& header(std::string name, std::string value);
};

}  // namespace localcloud
