#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "testing/cloud/CloudAnswer.h"
#include "testing/cloud/CloudRecord.h"
#include "testing/cloud/Token.h"

namespace localcloud {

class CloudService;
class LocalCloud;
class TokenStore;

// Given to handlers: the request's route parameters and the cloud's shared
// parts. One per request, on the thread that handles it.
struct CloudContext {
    LocalCloud& cloud;
    // The service whose route matched.
    CloudService* service = nullptr;
    // "{name}" segments of the route pattern (decoded); "*" holds the raw
    // rest of the path for a pattern ending in "*".
    std::map<std::string, std::string> params;
    // Set by changed().
    bool stateChanged = false;

    TokenStore& tokens();
    // The cloud's wall clock in ms (tests can advance it).
    int64_t now() const;
    // The access token of the "X-Access-Token" header when it is a valid
    // "access" token; else nullopt, and the handler answers unauthorized().
    std::optional<Token> access(const CloudRecord& request) const;
    // 401 {"error": "invalid access token"}
    static CloudAnswer unauthorized();
    // The service's state changed: the cloud saves it once the handler has
    // returned, before the answer is sent.
    void changed();
    // The route parameter, "" when the pattern has none of that name.
    std::string param(const std::string& name) const;
};

}  // namespace localcloud
