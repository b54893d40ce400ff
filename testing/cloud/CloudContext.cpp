/*
 * Passes token and clock questions on to the cloud, and keeps the request's own parameters and
 * change mark.
 */
#include "testing/cloud/CloudContext.h"

#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/TokenStore.h"

namespace localcloud {

TokenStore& CloudContext::tokens() {
    return cloud.tokens();
}

int64_t CloudContext::now() const {
    return cloud.now();
}

std::optional<Token> CloudContext::access(const CloudRecord& request) const {
    // Two such headers are refused even if one is valid, since header() would return just the
    // first.
    if (request.headerCount("X-Access-Token") != 1) return std::nullopt;
    return cloud.tokens().check(request.header("X-Access-Token"), "access");
}

CloudAnswer CloudContext::unauthorized() {
    return CloudAnswer::error(401, "invalid access token");
}

void CloudContext::changed() {
    stateChanged = true;
}

std::string CloudContext::param(const std::string& name) const {
    // A lookup by find leaves the map as it is.
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

}  // namespace localcloud
