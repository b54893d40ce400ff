#pragma once

#include <cstddef>
#include <string>

namespace qcs::ads {

// The longest tracking address the ads call.
inline constexpr size_t MAX_TRACKING_ADDRESS_LENGTH = 2048;

// Whether an address from an ad description (a tracking link of another
// party) may be called: outside input, so only "http" or "https" (any case)
// followed by "://" and a host, at most MAX_TRACKING_ADDRESS_LENGTH bytes,
// no byte below 0x21 nor above 0x7E (anything else arrives percent-encoded),
// and no user name or password before the host, so that no credential is
// carried to it. Such addresses are called without the cloud's tokens.
bool isAcceptableTrackingAddress(const std::string& address);

// Whether an address from outside (an ad's media file or click-through, a
// page for the in-app browser) is a web address: "http" or "https" (any
// case), "://" and a host. Every other scheme ("javascript:", "file:",
// "data:", ...) is refused where the address enters.
bool isWebAddress(const std::string& address);

}  // namespace qcs::ads
