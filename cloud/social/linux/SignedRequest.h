#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cloud/core/Parameters.h"
#include "cloud/social/SocialError.h"
#include "cloud/social/linux/OAuthSigner.h"
#include "cloud/social/linux/SystemAccountStore.h"

namespace social {

// A request signed for a system account, as the platform's social framework
// makes it: the method, the address and the parameters (a GET's query, a
// POST's form body), OAuth 1.0a signed with the consumer credentials and
// the account's token and secret, sent through libcurl on a worker thread.
// Refused, without a connection, unless the address is https or plain http
// to a loopback host (the signature would travel in the clear).
class SignedRequest {
public:
    static constexpr const char* ERROR_DOMAIN = "SignedRequest";
    enum ErrorCode {
        ERROR_TRANSPORT = 1,  // no answer (no connection, time-out, cut)
        ERROR_REFUSED = 4,    // not sent: not a safe address
    };
    struct Answer {
        std::string data;
        int status = 0;
        std::optional<SocialError> error;
    };
    // Runs on the worker thread.
    using Handler = std::function<void(const Answer& answer)>;

    SignedRequest(std::string method, std::string url, qcs::ParameterList parameters, int timeoutMs);
    void setAccount(const SystemAccount& account, std::string consumerKey, std::string consumerSecret);
    void perform(Handler handler) const;

    const std::string& method() const { return m_method; }
    const std::string& url() const { return m_url; }

private:
    std::string m_method;
    std::string m_url;
    qcs::ParameterList m_parameters;
    int m_timeoutMs;
    OAuthSigner::Credentials m_credentials;
};

}  // namespace social
