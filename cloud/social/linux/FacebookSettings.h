#pragma once

#include <optional>
#include <string>

namespace social {

// The settings of the Facebook client package on Linux, from the app-data
// file "Facebook.json" (what the information list holds elsewhere):
//
//   {"FacebookAppID": "123456", "graphBase": "http://127.0.0.1:8080/graph", "timeoutMs": 30000}
//
// No secret is in it: the login token lives in the package's encrypted
// token file.
struct FacebookSettings {
    static constexpr const char* FILE_NAME = "Facebook.json";
    // The version this package reports.
    static constexpr const char* PACKAGE_VERSION = "3.14.1";
    static constexpr int DEFAULT_TIMEOUT_MS = 30000;

    // Letters and digits only (it is also the URL scheme's tail); "" when
    // the file gives none or gives one of other characters.
    std::string appId;
    // The Graph address, without a trailing "/"; "" when none is set.
    std::string graphBase;
    // The package's version text; none: the package offers none.
    std::optional<std::string> version = std::string(PACKAGE_VERSION);
    // Every Graph call's time-out, 1 ms to 5 minutes.
    int timeoutMs = DEFAULT_TIMEOUT_MS;
    // The login token's file under the app-data root (encrypted, mode 0600).
    std::string tokenFile = "qcs_facebook_session";

    // From FILE_NAME under the app-data root; a missing or unreadable file,
    // or members of the wrong kind, leave the defaults (logged).
    static FacebookSettings load();
};

}  // namespace social
