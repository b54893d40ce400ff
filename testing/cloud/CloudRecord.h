#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace localcloud {

// One request as the local cloud received it, kept in the journal and given
// to the route handlers.
struct CloudRecord {
    // 1, 2, 3 ... in arrival order since the cloud was made (clearJournal and
    // reset do not restart it).
    int64_t seq = 0;
    // As sent ("POST" for a PUT sent as POST).
    std::string method;
    // The raw path without the query, not decoded.
    std::string path;
    // The raw text after "?" exactly as sent ("" when none).
    std::string query;
    // The query decoded by PercentDecoder ("%XX" only; "+" stays "+"), in
    // the order sent, repeats kept. PercentDecoder::split(query) gives the
    // pairs undecoded.
    std::vector<std::pair<std::string, std::string>> queryPairs;
    // The header fields with their names as sent. cpp-httplib hands them
    // over sorted by name (without case), so fields of different names come
    // in that order; fields of one name keep the order received.
    std::vector<std::pair<std::string, std::string>> headers;
    // The body bytes as the service sees them. cpp-httplib decodes a body
    // sent with "Content-Encoding: gzip" or "deflate" (written exactly so;
    // "GZIP" is left alone) or with a value containing "br" before any
    // handler sees it: `body` then holds the inflated bytes, `inflated` is
    // true, and header("Content-Encoding") still tells how it arrived (a
    // collector reads the protobuf straight from `body`). A gzip-marked body
    // that does not inflate gets 400 {"error": "request body could not be
    // read"}. Any other encoding leaves the bytes as sent.
    std::string body;
    bool inflated = false;
    // The body's x-www-form-urlencoded pairs ("Content-Type" of that type),
    // decoded ("+" is a space) in the order sent; PercentDecoder::split(body)
    // gives them undecoded. For a multipart body, each part's name and
    // content in order (then `body` is empty: the library takes the parts
    // apart before the cloud sees them).
    std::vector<std::pair<std::string, std::string>> form;
    // The body parsed as JSON (a "Content-Type" of application/json and a
    // body that parses, nested at most 512 deep).
    bool hasJson = false;
    nlohmann::json json;
    // The service whose route matched ("" when none).
    std::string service;
    // The status answered (scripted or not); 0 while the answer is being
    // made, so a journal read during a slow answer shows the request already.
    int status = 0;
    // Answered by a script, not by the service.
    bool scripted = false;

    // The first value of a header (name without case), "" when absent.
    std::string header(const std::string& name) const;
    size_t headerCount(const std::string& name) const;
    // The first decoded value of a query or form pair, "" when absent.
    std::string queryParam(const std::string& name) const;
    std::string formParam(const std::string& name) const;
    // Every decoded value of a query or form name, in order.
    std::vector<std::string> queryParams(const std::string& name) const;
    std::vector<std::string> formParams(const std::string& name) const;

    // The record as JSON (the dev service's journal): every field above;
    // the body as "body" when it is valid UTF-8, else as "bodyBase64".
    nlohmann::json toJson() const;
    // A copy fit to hand to another process: the values of headers, query
    // and form pairs and JSON members whose names speak of a password, a
    // token, a secret, a signature, a receipt, a credential or a cookie read
    // "[redacted]" (raw query and body rebuilt to match), and a body that is
    // neither a form nor JSON is left out.
    CloudRecord redacted() const;
    static constexpr const char* REDACTED = "[redacted]";
    // Whether a name (of a header, a pair or a JSON member) speaks of one.
    static bool isSecretName(const std::string& name);
    // [[name, value], ...]
    static nlohmann::json pairsJson(const std::vector<std::pair<std::string, std::string>>& pairs);
};

}  // namespace localcloud
