#include "testing/cloud/CloudRecord.h"

#include <strings.h>

#include "testing/cloud/Base64.h"

namespace localcloud {

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

std::string first(const Pairs& pairs, const std::string& name) {
    for (const auto& [n, v] : pairs)
        if (n == name) return v;
    return std::string();
}

std::vector<std::string> all(const Pairs& pairs, const std::string& name) {
    std::vector<std::string> values;
    for (const auto& [n, v] : pairs)
        if (n == name) values.push_back(v);
    return values;
}

bool isUtf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

}  // namespace

std::string CloudRecord::header(const std::string& name) const {
    for (const auto& [n, v] : headers)
        if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
    return std::string();
}

size_t CloudRecord::headerCount(const std::string& name) const {
    size_t count = 0;
    for (const auto& h : headers)
        if (strcasecmp(h.first.c_str(), name.c_str()) == 0) ++count;
    return count;
}

std::string CloudRecord::queryParam(const std::string& name) const {
    return first(queryPairs, name);
}

std::string CloudRecord::formParam(const std::string& name) const {
    return first(form, name);
}

std::vector<std::string> CloudRecord::queryParams(const std::string& name) const {
    return all(queryPairs, name);
}

std::vector<std::string> CloudRecord::formParams(const std::string& name) const {
    return all(form, name);
}

nlohmann::json CloudRecord::pairsJson(const Pairs& pairs) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& [n, v] : pairs) out.push_back({n, v});
    return out;
}

nlohmann::json CloudRecord::toJson() const {
    nlohmann::json out = {{"seq", seq},
                          {"method", method},
                          {"path", path},
                          {"query", query},
                          {"queryPairs", pairsJson(queryPairs)},
                          {"headers", pairsJson(headers)},
                          {"form", pairsJson(form)},
                          {"bodySize", body.size()},
                          {"inflated", inflated},
                          {"hasJson", hasJson},
                          {"service", service},
                          {"status", status},
                          {"scripted", scripted}};
    if (isUtf8(body))
        out["body"] = body;
    else
        out["bodyBase64"] = Base64::encode(body);
    return out;
}

}  // namespace localcloud
