/*
 * Runs two signed requests in sequence, the second carrying the first one's answer, and reports
 * one outcome to the handler. A step that fails ends the chain with its own error. Results pass
 * through the main queue whichever step produced them. The two text helpers work on the final
 * answer: one splits it into pairs, the other prints such pairs with the token values hidden.
 */
#include "cloud/social/linux/ReverseAuthentication.h"

#include <map>
#include <memory>

#include "cloud/social/MainQueue.h"
#include "cloud/social/linux/OAuthSigner.h"
#include "cloud/social/linux/SignedRequest.h"

namespace social {

namespace {

// An answer larger than this is not a token answer.
constexpr size_t kMaxAnswerBytes = 16 * 1024;

// Accepts a 2xx status with 1 to 16384 bytes of data; the content itself is not examined.
bool good(const SignedRequest::Answer& answer) {
    return !answer.error && answer.status >= 200 && answer.status < 300 && !answer.data.empty() &&
           answer.data.size() <= kMaxAnswerBytes;
}

SocialError stepError(const SignedRequest::Answer& answer, int code, const char* message) {
    // A transport error is passed on unchanged. Otherwise the status is recorded, which can be
    // "200" when the body was empty or too large.
    if (answer.error) return *answer.error;
    SocialError error(ReverseAuthentication::ERROR_DOMAIN, code, message);
    error.userInfo["httpStatus"] = std::to_string(answer.status);
    return error;
}

void finish(const ReverseAuthentication::Handler& handler, std::optional<std::string> data,
            std::optional<SocialError> error) {
    dispatchToMain([handler, data = std::move(data), error = std::move(error)] {
        if (handler) handler(data, error);
    });
}

}  // namespace

void ReverseAuthentication::run(const SystemAccount& account, const std::string& consumerKey,
                                const std::string& consumerSecret, const Endpoints& endpoints, int timeoutMs,
                                Handler handler) {
    SignedRequest first("POST", endpoints.requestTokenUrl, {{"x_auth_mode", "reverse_auth"}}, timeoutMs);
    // The consumer alone signs the first step: no token goes with it.
    first.setAccount(SystemAccount{}, consumerKey, consumerSecret);
    // The captures are copies because run returns without waiting for the answer, when the
    // caller's arguments may be gone.
    first.perform([account, consumerKey, consumerSecret, endpoints, timeoutMs,
                   handler](const SignedRequest::Answer& answer) {
        if (!good(answer)) {
            finish(handler, std::nullopt, stepError(answer, ERROR_REQUEST_TOKEN, "No request token was given"));
            return;
        }
        // The first answer is passed on whole as one parameter value, without being parsed. The
        // target names the consumer that the new token is for.
        SignedRequest second("POST", endpoints.accessTokenUrl,
                             {{"x_reverse_auth_target", consumerKey}, {"x_reverse_auth_parameters", answer.data}},
                             timeoutMs);
        // This step is signed with the account as well as the consumer, unlike the first.
        second.setAccount(account, consumerKey, consumerSecret);
        second.perform([handler](const SignedRequest::Answer& tokens) {
            if (!good(tokens)) {
                finish(handler, std::nullopt, stepError(tokens, ERROR_ACCESS_TOKEN, "No access token was given"));
                return;
            }
            finish(handler, tokens.data, std::nullopt);
        });
    });
}

std::map<std::string, std::string> ReverseAuthentication::parseAnswer(const std::string& answer) {
    std::map<std::string, std::string> pairs;
    // The "?" is needed because queryParameters returns nothing for text without one. Assigning by
    // name makes "a=1&a=2" end as "2".
    for (auto& [name, value] : OAuthSigner::queryParameters("?" + answer)) pairs[name] = value;
    return pairs;
}

std::string ReverseAuthentication::describe(const std::map<std::string, std::string>& pairs) {
    std::string text = "{";
    for (const auto& [name, value] : pairs) {
        // Hiding goes by exact name, so any further sensitive pair has to be added here before it
        // is logged.
        const bool secret = name == "oauth_token" || name == "oauth_token_secret";
        // A size above 1 means that a pair already follows the brace. A token and user_id 7 print
        // as "{oauth_token = (hidden), user_id = 7}".
        text += (text.size() > 1 ? ", " : "") + name + " = " + (secret ? std::string("(hidden)") : value);
    }
    return text + "}";
}

}  // namespace social
