#pragma once

#include <string>
#include <utility>

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/Identity.h"

namespace cli {

// The identity of a call made by hand: the token given on the command line;
// it cannot log in again, so an answer 401 ends the call with that status.
class GivenTokenIdentity : public qcs::Identity {
public:
    GivenTokenIdentity(std::string server, std::string clientId, std::string token)
        : m_server(std::move(server)), m_clientId(std::move(clientId)), m_token(std::move(token)) {}
    void login() override {
        throw qcs::CloudServiceException("The given access token was refused; pass a new one with --token", 401);
    }
    std::string getAccessToken(int) override { return m_token; }
    std::string getSegments() override { return std::string(); }
    void clearAccessToken() override {}
    std::string getServerAddress() override { return m_server; }
    std::string getClientId() override { return m_clientId; }

private:
    std::string m_server, m_clientId, m_token;
};

}  // namespace cli
