/*
 * Talks to the Weibo open API for one registered app: it asks for authorisation, sends requests
 * that carry a token and recognises the app's own callback scheme. The network calls funnel into
 * the free function perform, which checks the address, builds the request, runs it on a detached
 * thread and queues the answer to the main thread, where a lambda locks the delegate and picks the
 * notice to give. registerApp must run before sendAuthRequest and handleOpenURL, because both use
 * the registered id and the constructor does not take it over from the settings.
 */
#include "cloud/social/linux/WeiboPackage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>

#include "cloud/core/FormDataBody.h"
#include "cloud/core/HttpClient.h"
#include "cloud/core/Request.h"
#include "cloud/core/TokenTransport.h"
#include "cloud/social/MainQueue.h"
#include "cloud/social/SocialLog.h"
#include "cloud/social/linux/JsonObject.h"
#include "engine/pf/PrivateJSONFile.h"
#include "engine/util/JSON.h"

namespace social {

namespace {

const char* const TAG = "WeiboPackage";

struct Answer {
    int status = 0;
    std::string body;
    std::optional<SocialError> error;
};

// Runs the call on a worker; the answer reaches done on the main thread.
void perform(const std::string& url, bool post, const qcs::ParameterList& parameters, const std::string& token,
             int timeoutMs, std::function<void(const Answer&)> done) {
    // A refusal is queued like a real answer, so done does not run inside the caller's own call.
    if (!qcs::mayCarryCredentials(url)) {
        Answer refused;
        refused.error = SocialError(WeiboPackage::ERROR_DOMAIN, WeiboPackage::ERROR_REFUSED,
                                    "The address is neither https nor a loopback host");
        dispatchToMain([done, refused] { done(refused); });
        return;
    }
    qcs::Request request(url);
    if (post)
        request.setBody(qcs::FormDataBody(parameters));
    else
        for (const auto& pair : parameters) request.addParameter(pair);
    // sendAuthRequest passes an empty token, as it has none yet, and so goes out without the
    // header.
    if (!token.empty()) request.addHeader("Authorization: OAuth2 " + token);
    request.setTimeout(timeoutMs);
    auto run = [request, post, done] {
        Answer answer;
        try {
            qcs::HttpClient* client = qcs::HttpClient::instance();
            const net::HttpResponse response = post ? client->post(request) : client->get(request);
            answer.status = response.status;
            answer.body = response.body;
        } catch (const std::exception& e) {
            answer.error = SocialError(WeiboPackage::ERROR_DOMAIN, WeiboPackage::ERROR_TRANSPORT, e.what());
        }
        dispatchToMain([done, answer] { done(answer); });
    };
    try {
        std::thread(run).detach();
    } catch (const std::exception& e) {
        Answer failed;
        failed.error = SocialError(WeiboPackage::ERROR_DOMAIN, WeiboPackage::ERROR_TRANSPORT, e.what());
        dispatchToMain([done, failed] { done(failed); });
    }
}

}  // namespace

WeiboPackage::Settings WeiboPackage::loadSettings() {
    Settings settings;
    util::JSON file;
    try {
        file = pf::PrivateJSONFile(FILE_NAME, TAG).load();
    } catch (const std::exception& e) {
        SOCIAL_LOG(TAG, lang::log::LEVEL_WARNING, "The Weibo settings could not be read: %s", e.what());
        return settings;
    }
    if (!file.isObject()) return settings;
    if (file.hasString("SinaWeiboAppID")) settings.appId = file.getString("SinaWeiboAppID");
    if (file.hasString("SinaWeiboRedirectURI")) settings.redirectURI = file.getString("SinaWeiboRedirectURI");
    if (file.hasString("weiboBase")) settings.apiBase = file.getString("weiboBase");
    while (!settings.apiBase.empty() && settings.apiBase.back() == '/') settings.apiBase.pop_back();
    if (file.hasNumber("timeoutMs")) {
        const double ms = file.getDouble("timeoutMs");
        // The clamp comes before the cast because a double outside int's range has no defined
        // conversion: 0.2 becomes 1 and 1e9 becomes 300000.
        if (std::isfinite(ms)) settings.timeoutMs = static_cast<int>(std::clamp(ms, 1.0, 300000.0));
    }
    return settings;
}

// The settings file is read once, on the first call; the static keeps that instance for the rest
// of the process.
std::shared_ptr<WeiboPackage> WeiboPackage::shared() {
    static const std::shared_ptr<WeiboPackage> package = std::make_shared<WeiboPackage>(loadSettings());
    return package;
}

WeiboPackage::WeiboPackage(Settings settings) : m_settings(std::move(settings)) {}

void WeiboPackage::registerApp(const std::string& appId) {
    m_registered = appId;
}

bool WeiboPackage::handleOpenURL(const std::optional<Url>& url, const std::weak_ptr<WeiboPackageDelegate>&) const {
    // An empty id is turned away first, as the comparison below would otherwise accept the bare
    // scheme "wb".
    if (!url || !url->scheme() || m_registered.empty()) return false;
    std::string scheme = *url->scheme();
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    // Compares the whole scheme after lowering its case: with "12345" registered, WB12345 matches
    // and wb123456 does not.
    return scheme == "wb" + m_registered;
}

void WeiboPackage::sendAuthRequest(const std::string& redirectURI, const std::string& scope,
                                   std::weak_ptr<WeiboPackageDelegate> delegate) const {
    // Each outcome gives a live delegate one notice. A transport error, a status outside 200 to
    // 299 or a body that is no JSON object leaves all three values empty, and that is how the
    // delegate can tell a failure.
    perform(m_settings.apiBase + "/oauth2/authorize", true,
            {{"client_id", m_registered}, {"redirect_uri", redirectURI}, {"scope", scope}}, "", m_settings.timeoutMs,
            [delegate](const Answer& answer) {
                std::shared_ptr<WeiboPackageDelegate> self = delegate.lock();
                if (!self) return;
                std::optional<std::string> userId, token;
                std::optional<double> expiry;
                const std::optional<util::JSON> json = answer.error ? std::nullopt : parseJsonObject(answer.body);
                if (json && answer.status >= 200 && answer.status < 300) {
                    if (json->hasString("uid")) userId = json->getString("uid");
                    if (json->hasString("access_token")) token = json->getString("access_token");
                    if (json->hasNumber("expires_in")) {
                        const double now = std::chrono::duration<double>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count();
                        // Turns the lifetime the server gives into a point in time: at 1000000
                        // seconds since 1970, an expires_in of 3600 gives 1003600.
                        expiry = now + json->getDouble("expires_in");
                    }
                }
                self->didReceiveAuthorizeResponse(userId, token, expiry);
            });
}

void WeiboPackage::request(const std::string& accessToken, const std::string& url, const std::string& method,
                           const qcs::ParameterList& parameters, std::weak_ptr<WeiboPackageDelegate> delegate,
                           const std::string& tag) const {
    perform(url, method == "POST", parameters, accessToken, m_settings.timeoutMs, [delegate, tag](const Answer& answer) {
        // If the delegate was destroyed meanwhile, the answer is dropped; otherwise the strong
        // reference keeps it alive through the notice.
        std::shared_ptr<WeiboPackageDelegate> self = delegate.lock();
        if (!self) return;
        if (answer.error) {
            self->didFail(tag, *answer.error);
        } else if ((answer.status >= 200 && answer.status < 300) || parseJsonObject(answer.body)) {
            // A 400 whose body is {"error": "x"} also ends here, so the delegate must look into
            // the data for API errors. A 502 with an HTML page goes to didFail with httpStatus
            // "502".
            self->didFinishLoading(tag, answer.body);
        } else {
            SocialError error(ERROR_DOMAIN, ERROR_HTTP, "The API refused the call (HTTP " + std::to_string(answer.status) + ")");
            error.userInfo["httpStatus"] = std::to_string(answer.status);
            self->didFail(tag, error);
        }
    });
}

void WeiboPackage::inviteFriend(const std::string& data, const std::optional<std::string>& userId,
                                const std::string& accessToken, std::weak_ptr<WeiboPackageDelegate> delegate,
                                const std::string& tag) const {
    qcs::ParameterList parameters;
    if (userId) parameters.emplace_back("uid", *userId);
    parameters.emplace_back("data", data);
    request(accessToken, m_settings.apiBase + "/2/messages/invite.json", "POST", parameters, std::move(delegate), tag);
}

}  // namespace social
