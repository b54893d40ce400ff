#pragma once

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "testing/cloud/CloudService.h"

namespace localcloud {

// The identity service's exchange of a social network login for account
// tokens (service "externalauth"):
//   POST /identity/2.0/external/auth  authenticated (the caller's account
//       session); a JSON object {"provider": "facebook", "sinaweibo",
//       "gamecenter" or "kakaotalk", "externalAttributes": an object of
//       strings "accessToken", "userId", "clientId", each optional}. Another
//       shape or provider: 400. No "userId", or a network token other than
//       the one linked: 403. A network user that is not linked yet is linked
//       with the caller's account (a guest connecting a network keeps its
//       account). Answers the access response {"accessToken",
//       "refreshToken", "expiresIn"} of the linked account: an "access"
//       token (level 2) and a "session-refresh" token that replaces the
//       account's previous one, as the session login issues them.
//
// State: {"links": {"<provider>/<userId>": {"account", "token"}}}. The
// account's profile ("profile/own") is the identity service's: tests put it
// there.
class ExternalAuthService : public CloudService {
public:
    std::string name() const override;
    void addRoutes(Router& router) override;
    nlohmann::json saveState() const override;
    void loadState(const nlohmann::json& state) override;
    void reset() override;

    // Links a network user with an account; a non-empty networkToken must
    // then be the "accessToken" sent.
    void link(const std::string& provider, const std::string& userId, const std::string& accountId,
              const std::string& networkToken = "");
    // {"<provider>/<userId>": {"account", "token"}}
    nlohmann::json links() const;
    // "expiresIn" of the access tokens; 3600 s unless set.
    void setAccessLifetime(std::chrono::seconds lifetime);

private:
    mutable std::mutex m_lock;
    nlohmann::json m_links = nlohmann::json::object();
    std::chrono::seconds m_lifetime{3600};
};

}  // namespace localcloud
