#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/cloud/CloudService.h"

namespace localcloud {

// The session service's login route:
//   POST /session/1/apps/{client}/sessions  a JSON object {"access": the
//       device credentials as string members (as the device login's form:
//       "clientId" ... "tesselVersion" required, the signature checked the
//       same way), "refresh": {"token": a session refresh token or null}}.
//       A body of another shape, a "clientId" other than {client} or a
//       wrong signature: 400 {"error": ...}. A token that is not a valid
//       session refresh token: 401. A null token opens the session of the
//       account of the device's installation id, a new guest account the
//       first time. Answers 200 {"segments": [...], "userAuth":
//       {"accessToken", "refreshToken", "expiresIn"}, "profile": the
//       account's profile, "config": the session configuration}: an "access"
//       token of subject accountId (level 2) and a "session-refresh" token
//       that replaces the account's previous one.
//
// State: {"accounts": {accountId: profile}, "installations":
// {installationId: accountId}, "next": n}. Tests set profiles, the
// configuration and the segments.
class SessionLoginService : public CloudService {
public:
    std::string name() const override;
    void addRoutes(Router& router) override;
    nlohmann::json saveState() const override;
    void loadState(const nlohmann::json& state) override;
    void reset() override;

    // "expiresIn" of the access tokens; 3600 s unless set.
    void setAccessLifetime(std::chrono::seconds lifetime);
    void setSegments(const std::vector<int64_t>& segments);
    // The "config" object of every answer ({} unless set).
    void setConfig(const nlohmann::json& config);
    // The profile of an account (made when unknown).
    void putProfile(const std::string& accountId, const nlohmann::json& profile);
    // Copies: {accountId: profile} and {installationId: accountId}.
    nlohmann::json accounts() const;
    nlohmann::json installations() const;

private:
    mutable std::mutex m_lock;
    nlohmann::json m_accounts = nlohmann::json::object();
    nlohmann::json m_installations = nlohmann::json::object();
    int64_t m_next = 1;
    std::chrono::seconds m_lifetime{3600};
    std::vector<int64_t> m_segments;
    nlohmann::json m_config = nlohmann::json::object();
};

}  // namespace localcloud
