#pragma once

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "testing/cloud/CloudService.h"

namespace localcloud {

class LocalCloud;

// The identity service's routes (service "identity"):
//   POST /identity/2.0/access   the device login: a form of "clientId",
//       "clientSignature", "clientSalt", "clientVersion", "persistentGuid"
//       (the device id), "installationId" (the persistent guest id),
//       "deviceType", "os", "osVersion", "sdkVersion", "tesselVersion"
//       (all required, possibly empty) and "distributionChannel", "locale",
//       "utcOffset", "definition", "buildId" (optional). The signature is
//       checked with this server's own code: the salt is 40 hex digits, the
//       key SHA-1 iterated over the client secret and the raw salt, the
//       signature HMAC-SHA1 of the client id in hex (either case). A field
//       missing or a salt that is not hex: 400; a wrong signature: 401
//       {"error": "invalid client signature"}. Otherwise 200 {"accessToken",
//       "refreshToken", "segment" (when the device has segments),
//       "expiresIn"}: an "access" token of subject persistentGuid, level 1,
//       and a "refresh" token that replaces the device's previous one.
//   POST /identity/3.0/refresh  authenticated; form "level1RefreshToken",
//       "refreshToken": a valid "refresh" token gets a new access answer
//       for its subject (the refresh token rotates); otherwise 403.
//   GET  /identity/3.0/profile/own    authenticated: the profile of the
//       token's subject; 404 when it has none.
//   POST /identity/3.0/profile/own    authenticated; form "model", a JSON
//       object: the members of its "personal" object are set in the stored
//       profile's "personal" ("email" and "isConfirmed" are not the
//       client's to set), its "phoneNumber" object replaces the stored one;
//       answers the profile. 404 without a profile, 400 for a bad model.
//   POST /identity/2.0/profile/search authenticated; form "publicAccountId"
//       per account: the profile of each known one, one compact JSON object
//       per line ("\n" between them), in the order asked.
//   GET  /identity/2.0/friends        authenticated: {"socialFriends": [...]}
//       of the token's subject (empty when none were set).
// Authenticated: a valid "access" token in "X-Access-Token", else 401.
//
// State: the devices by persistent id (what each last sent, how often it
// logged in), the guests by persistent guest id (the devices that used it),
// the profiles and friend lists by subject. Tests set profiles and friends;
// the account services add theirs.
class IdentityService : public CloudService {
public:
    std::string name() const override;
    void addRoutes(Router& router) override;
    nlohmann::json saveState() const override;
    void loadState(const nlohmann::json& state) override;
    void reset() override;

    // Adds to profile the e-mail the account has registered since, if it
    // has ("plid" and the personal e-mail). Takes the other services'
    // locks: not to be called under one of them.
    static void addRegisteredEmail(LocalCloud& cloud, const std::string& accountId, nlohmann::json& profile);

    // The lifetime of the access tokens it issues ("expiresIn"); 0 never
    // expires. 3600 s unless set.
    void setAccessLifetime(std::chrono::seconds lifetime);
    // The "segment" text of device logins ("" leaves it out of the answer).
    void setDeviceSegments(const std::string& segments);
    // The secret the signatures are checked with; the build's client secret
    // unless set.
    void setClientSecret(const std::string& secret);

    // The profile object of a subject (an account id, or a device's
    // persistent id), as "profile/own" answers it.
    void putProfile(const std::string& subject, const nlohmann::json& profile);
    // The "socialFriends" array of a subject.
    void setFriends(const std::string& subject, const nlohmann::json& socialFriends);

    // Copies of the state: {persistentGuid: {...}} and {installationId:
    // {"devices": [...]}}.
    nlohmann::json devices() const;
    nlohmann::json guests() const;

    // The signature this server expects for a client id under a secret and
    // a salt of 40 hex digits (upper-case hex); throws std::invalid_argument
    // for another salt.
    static std::string clientSignature(const std::string& secret, const std::string& salt,
                                       const std::string& clientId);

private:
    mutable std::mutex m_lock;
    nlohmann::json m_devices = nlohmann::json::object();
    nlohmann::json m_guests = nlohmann::json::object();
    nlohmann::json m_profiles = nlohmann::json::object();
    nlohmann::json m_friends = nlohmann::json::object();
    std::chrono::seconds m_lifetime{3600};
    std::string m_segments;
    std::string m_secret;
    bool m_secretSet = false;
};

}  // namespace localcloud
