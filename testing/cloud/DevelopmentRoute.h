#pragma once

#include <string>

#include "testing/cloud/Router.h"

namespace localcloud {

// The header a caller of a development route presents the cloud's
// development secret in (LocalCloud::devSecret).
inline constexpr const char* kDevSecretHeader = "X-Dev-Secret";

// A development route's handler behind its guard: a request that carries an
// "Origin" header (a page: browsers send one with every cross-site and every
// POST request) or lacks the cloud's development secret gets 403 and never
// reaches the handler. The secret keeps out other local programs, and pages
// whose requests a browser sends without an Origin.
Handler developmentOnly(Handler handler);

// Why the request may not use a development route; empty when it may.
std::string developmentRefusal(const CloudRecord& request, const std::string& secret);

// A fresh random secret: 64 hex digits. Throws std::runtime_error when the
// system gives no randomness.
std::string newDevSecret();

// Writes the secret and a newline to path, private (mode 0600): through a
// new temporary file (O_EXCL|O_NOFOLLOW, so nothing planted there is
// written through) renamed over it. Throws std::runtime_error on failure.
void writeDevSecretFile(const std::string& path, const std::string& secret);

}  // namespace localcloud
