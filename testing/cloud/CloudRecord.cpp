/*
 * Answers questions about a received request, writes it as JSON and makes a copy with secret
 * values masked. Lookups walk the stored pairs in order, so repeated names survive. redacted()
 * copies the record, masks the parsed forms by name, and rebuilds the raw query and body so that
 * they agree with them.
 */
#include "testing/cloud/CloudRecord.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

#include "testing/cloud/Base64.h"
#include "testing/cloud/PercentDecoder.h"

namespace localcloud {

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

std::string first(const Pairs& pairs, const std::string& name) {
    for (const auto& [n, v] : pairs)
        if (n == name) return v;
    // An absent name and one with an empty value look the same to the caller; the list from all()
    // tells them apart.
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
    // Header names compare without case, while query and form names must match exactly.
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
    // Each pair becomes a two-element array, because an object would lose repeated names and the
    // order.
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
    // JSON text has to be UTF-8, so other bytes travel as Base64 under another key, and a reader
    // can tell which it got.
    if (isUtf8(body))
        out["body"] = body;
    else
        out["bodyBase64"] = Base64::encode(body);
    return out;
}

bool CloudRecord::isSecretName(const std::string& name) {
    std::string lower = name;
    // The cast to unsigned char matters: tolower is undefined for negative values other than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const char* const words[] = {"password", "passwd", "token",      "secret", "signature",
                                        "receipt",  "credential", "authorization", "cookie"};
    // A word may stand anywhere in the name, so "X-Access-Token" matches through "token".
    for (const char* word : words)
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

namespace {

void redactPairs(Pairs& pairs) {
    for (auto& [name, value] : pairs)
        if (CloudRecord::isSecretName(name)) value = CloudRecord::REDACTED;
}

// Raw "a=1&b=2" text with the secret values replaced, the rest as written.
std::string redactRawPairs(const std::string& text, bool plusIsSpace) {
    std::string out;
    // Names are decoded only for the test and written back as sent: "access%54oken=abc&b=2"
    // becomes "access%54oken=[redacted]&b=2".
    for (const auto& [name, value] : PercentDecoder::split(text)) {
        if (!out.empty()) out += '&';
        out += name;
        out += '=';
        out += CloudRecord::isSecretName(PercentDecoder::decode(name, plusIsSpace)) ? CloudRecord::REDACTED : value;
    }
    return out;
}

void redactJson(nlohmann::json& value) {
    if (value.is_object()) {
        // A secret key masks its whole member, even an object or array; other members are searched
        // further down.
        for (auto& [key, member] : value.items()) {
            if (CloudRecord::isSecretName(key))
                member = CloudRecord::REDACTED;
            else
                redactJson(member);
        }
    } else if (value.is_array()) {
        for (auto& element : value) redactJson(element);
    }
}

}  // namespace

CloudRecord CloudRecord::redacted() const {
    CloudRecord out = *this;
    redactPairs(out.headers);
    redactPairs(out.queryPairs);
    redactPairs(out.form);
    if (!query.empty()) out.query = redactRawPairs(query, false);
    if (hasJson) {
        redactJson(out.json);
        // Written anew from the masked JSON, so spacing and member order can differ from what was
        // sent.
        out.body = out.json.dump();
    } else if (!form.empty() && !body.empty()) {
        // The plus sign counts as a space in a form body but not in the query above. A multipart
        // request has an empty body and skips this.
        out.body = redactRawPairs(body, true);
    } else if (!body.empty()) {
        // Neither names nor members can be told apart in such a body, so the mark replaces all of
        // it.
        out.body = REDACTED;
    }
    return out;
}

}  // namespace localcloud
