/*
 * Sends one OAuth-signed HTTP request on a detached thread and hands the outcome to a callback.
 * setAccount fills the credentials that perform signs with, so it has to come first. perform then
 * copies the whole request into the thread, checks the address, builds and signs the request, and
 * reports a refusal, a transport failure or the server's answer through the same Answer. The HTTP
 * status is passed on as it came, without being judged here.
 */
#include "cloud/social/linux/SignedRequest.h"

#include <exception>
#include <thread>
#include <utility>

#include "cloud/core/FormDataBody.h"
#include "cloud/core/HttpClient.h"
#include "cloud/core/Request.h"
#include "cloud/core/TokenTransport.h"

namespace social {

SignedRequest::SignedRequest(std::string method, std::string url, qcs::ParameterList parameters, int timeoutMs)
    : m_method(std::move(method)), m_url(std::move(url)), m_parameters(std::move(parameters)), m_timeoutMs(timeoutMs) {}

void SignedRequest::setAccount(const SystemAccount& account, std::string consumerKey, std::string consumerSecret) {
    m_credentials = {std::move(consumerKey), std::move(consumerSecret), account.token, account.secret};
}

void SignedRequest::perform(Handler handler) const {
    // Everything is captured by value because the thread is detached and may outlive this object.
    auto run = [method = m_method, url = m_url, parameters = m_parameters, timeoutMs = m_timeoutMs,
                credentials = m_credentials, handler] {
        Answer answer;
        try {
            if (!qcs::mayCarryCredentials(url) || OAuthSigner::baseStringUri(url).empty()) {
                answer.error = SocialError(ERROR_DOMAIN, ERROR_REFUSED,
                                           "The address is neither https nor a loopback host");
            } else {
                const bool post = method == "POST";
                qcs::Request request(url);
                if (post)
                    request.setBody(qcs::FormDataBody(parameters));
                else
                    for (const auto& pair : parameters) request.addParameter(pair);
                request.addHeader(OAuthSigner::authorizationHeader(method, url, parameters, credentials));
                request.setTimeout(timeoutMs);
                qcs::HttpClient* client = qcs::HttpClient::instance();
                const net::HttpResponse response = post ? client->post(request) : client->get(request);
                answer.status = response.status;
                answer.data = response.body;
            }
        } catch (const std::exception& e) {
            // Drops a status or body already filled in, so a failure carries the error alone.
            answer = Answer();
            answer.error = SocialError(ERROR_DOMAIN, ERROR_TRANSPORT, e.what());
        }
        // Outside the try, so an exception from the handler is not taken for a transport failure
        // and answered a second time.
        if (handler) handler(answer);
    };
    try {
        std::thread(run).detach();
    } catch (const std::exception& e) {
        Answer answer;
        answer.error = SocialError(ERROR_DOMAIN, ERROR_TRANSPORT, e.what());
        if (handler) handler(answer);
    }
}

}  // namespace social
