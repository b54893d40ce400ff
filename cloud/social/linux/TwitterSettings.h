#pragma once

#include <string>

namespace social {

// Where the Twitter and system Weibo services send their requests, from the
// app-data file "Twitter.json":
//
//   {"twitterBase": "http://127.0.0.1:8080/twitter", "weiboBase": "...", "timeoutMs": 30000}
//
// The consumer credentials are settings of the build (engine/Settings.h),
// never in this file.
struct TwitterSettings {
    static constexpr const char* FILE_NAME = "Twitter.json";
    static constexpr int DEFAULT_TIMEOUT_MS = 30000;

    // The REST base addresses, without a trailing "/"; "" when none is set
    // (every request then fails without a connection).
    std::string twitterBase;
    std::string weiboBase;
    // Every request's time-out, 1 ms to 5 minutes.
    int timeoutMs = DEFAULT_TIMEOUT_MS;

    // From FILE_NAME under the app-data root; a missing or unreadable file,
    // or members of the wrong kind, leave the defaults (logged).
    static TwitterSettings load();
};

}  // namespace social
