/*
 * Supplies cloud requests with a development access token, fetched on first need and then kept in
 * memory. getAccessToken returns the kept token or calls login, which posts the subject to the
 * server and stores the answer; clearAccessToken empties it, so the next getAccessToken logs in
 * again. Address, secret, client ID and subject are fixed at construction, and only the token
 * changes, under m_lock.
 */
#pragma once

#include <mutex>
#include <string>
#include <utility>

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/HttpClient.h"
#include "cloud/core/Identity.h"
#include "cloud/core/JsonBody.h"
#include "cloud/core/Request.h"
#include "cloud/core/TokenTransport.h"
#include "engine/util/JSON.h"
#include "tools/cli/DevSecret.h"

namespace cli {

// A development identity: its access tokens come from the local cloud's
// development route POST /dev/tokens, which only a development cloud has,
// and only for a caller with its development secret. It stands in until the
// CLI can log in with the real identities. Any thread.
class DevelopmentTokenIdentity : public qcs::Identity {
public:
    DevelopmentTokenIdentity(std::string server, std::string secret, std::string clientId,
                             std::string subject = "tessel-cli")
        : m_server(std::move(server)),
          m_secret(std::move(secret)),
          m_clientId(std::move(clientId)),
          m_subject(std::move(subject)) {}

    // Asks for a token even when one is held and replaces it on success; on a refusal the old one
    // stays.
    void login() override {
        const std::string url = m_server + "/dev/tokens";
        // Tested before anything is sent, because the request carries the secret and the answer a
        // token.
        if (!qcs::mayCarryCredentials(url))
            throw qcs::CloudServiceException("Development tokens come only over https or from a loopback cloud");
        util::JSON request;
        request["subject"] = m_subject;
        qcs::Request post(url);
        post.setBody(qcs::JsonBody(request));
        // With no secret the header is left out, and a 403 is then explained as a missing secret
        // rather than a wrong one.
        if (!m_secret.empty()) post.addHeader(std::string(kDevSecretHeader) + ": " + m_secret);
        const net::HttpResponse answer = qcs::HttpClient::instance()->post(post);
        if (answer.status == 403)
            throw qcs::CloudServiceException(
                m_secret.empty() ? "The cloud's development routes need its secret: give --secret-file FILE"
                                 : "The cloud refused the development secret (is it this cloud's?)",
                answer.status);
        if (answer.status != 200)
            throw qcs::CloudServiceException("The cloud gave no development token (is it a development cloud?)",
                                             answer.status);
        try {
            util::JSON token;
            token.parse(answer.body);
            // Taken only after the network call, so a slow server does not block threads that use
            // the kept token.
            std::lock_guard<std::mutex> lock(m_lock);
            m_token = token.getString("accessToken");
        } catch (const util::JSON::JSONException&) {
            throw qcs::CloudServiceException("The cloud's development token answer could not be read");
        }
    }
    std::string getAccessToken(int) override {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (!m_token.empty()) return m_token;
        }
        // Called with m_lock released: login locks it too, and a std::mutex must not be locked
        // twice by one thread. Two threads that both find no token may each log in; the later
        // answer is kept.
        login();
        std::lock_guard<std::mutex> lock(m_lock);
        return m_token;
    }
    std::string getSegments() override { return std::string(); }
    void clearAccessToken() override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_token.clear();
    }
    std::string getServerAddress() override { return m_server; }
    std::string getClientId() override { return m_clientId; }

private:
    const std::string m_server, m_secret, m_clientId, m_subject;
    std::mutex m_lock;
    std::string m_token;
};

}  // namespace cli
