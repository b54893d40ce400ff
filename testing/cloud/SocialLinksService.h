#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "testing/cloud/CloudService.h"

namespace localcloud {

// The identity service's routes that link an account with social networks
// (service "identity", version "2.0"), authenticated by a valid "access"
// token (else 401); the token's subject is the account:
//   POST /identity/2.0/external/connect  JSON {"provider": name,
//       "externalAttributes": {name: string}}: links the account with that
//       network's user (replacing an earlier link of the network); 400 for
//       another shape or an empty provider. Answers 200 {}.
//   POST /identity/2.0/friends  form "networkId" per friend (repeated),
//       then "networkProvider": the account's friends on that network, as
//       uploaded (replacing the earlier upload); 400 without a provider.
//   POST /identity/2.0/external/disconnect  form "provider": removes the
//       link; 404 when the account has none with that network.
// (GET /identity/2.0/friends is the identity service's.)
//
// State: {"links": {accountId: {provider: externalAttributes}}, "uploads":
// {accountId: {provider: [networkId, ...]}}}.
class SocialLinksService : public CloudService {
public:
    std::string name() const override;
    void addRoutes(Router& router) override;
    nlohmann::json saveState() const override;
    void loadState(const nlohmann::json& state) override;
    void reset() override;

    // Copies of the state's two parts.
    nlohmann::json links() const;
    nlohmann::json uploads() const;

private:
    mutable std::mutex m_lock;
    nlohmann::json m_links = nlohmann::json::object();
    nlohmann::json m_uploads = nlohmann::json::object();
};

}  // namespace localcloud
