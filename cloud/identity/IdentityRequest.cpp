/*
 * Builds identity-service requests whose version follows from the path. The path is lowered for
 * the comparison only, so "Refresh" gets version "3.0" but is still handed on as "Refresh".
 */
#include "cloud/identity/IdentityRequest.h"

#include <algorithm>
#include <cctype>

namespace qcs {

std::string IdentityRequest::versionOf(const std::string& path) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "plid/login" || lower == "guest/upgrade" || lower == "profile/own" || lower == "refresh")
        return "3.0";
    return "2.0";
}

IdentityRequest::IdentityRequest(const std::string& path) : HalvernRequest("identity", versionOf(path), path) {}

}  // namespace qcs
