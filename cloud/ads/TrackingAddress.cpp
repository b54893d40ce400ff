/*
 * Decides which outside addresses may be used. Both checks share webSchemeLength for the scheme
 * and host; the tracking check adds limits on length, bytes and the part before the path.
 */
#include "cloud/ads/TrackingAddress.h"

#include "engine/lang/String.h"

namespace qcs::ads {

namespace {

// The scheme's length when the address starts with "http://" or "https://"
// (any case) and a host follows; 0 otherwise.
size_t webSchemeLength(const std::string& address) {
    const size_t colon = address.find("://");
    if (colon == std::string::npos) return 0;
    const std::string scheme = lang::toLowerCase(address.substr(0, colon));
    if (scheme != "http" && scheme != "https") return 0;
    const size_t host = colon + 3;
    if (host >= address.size() || address.find_first_of("/?#", host) == host) return 0;
    return colon;
}

}  // namespace

bool isWebAddress(const std::string& address) {
    return webSchemeLength(address) != 0;
}

bool isAcceptableTrackingAddress(const std::string& address) {
    if (address.size() > MAX_TRACKING_ADDRESS_LENGTH) return false;
    for (char c : address) {
        const unsigned char b = static_cast<unsigned char>(c);
        // Spaces, control characters (line breaks among them), DEL and non-ASCII bytes all fall
        // outside this range.
        if (b < 0x21 || b > 0x7E) return false;
    }
    const size_t colon = webSchemeLength(address);
    if (colon == 0) return false;
    const size_t hostStart = colon + 3;
    const size_t hostEnd = address.find_first_of("/?#", hostStart);
    const std::string authority =
        address.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    if (authority.empty() || authority.find('@') != std::string::npos || authority.find('\\') != std::string::npos)
        return false;
    // A host, not only a port.
    return authority[0] != ':';
}

}  // namespace qcs::ads
