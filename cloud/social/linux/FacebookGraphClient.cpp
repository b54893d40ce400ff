/*
 * Sends Graph calls and turns each outcome into a JSON result or an error. Calls by path and by
 * ready address both end in perform(), which checks the address, fills in the HTTP request and
 * hands it to a detached thread. That thread waits for the response, lets readAnswer() sort it and
 * queues the handler for the main thread. Refusals take the same queue, so callers get every
 * outcome in one way.
 */
#include "cloud/social/linux/FacebookGraphClient.h"

#include <exception>
#include <thread>
#include <utility>

#include "cloud/core/FormDataBody.h"
#include "cloud/core/HttpClient.h"
#include "cloud/core/Request.h"
#include "cloud/core/TokenTransport.h"
#include "cloud/social/MainQueue.h"
#include "cloud/social/Url.h"

namespace social {

namespace {

SocialError packageError(int code, const std::string& message) {
    return SocialError(FacebookGraphClient::ERROR_DOMAIN, code, message);
}

// A null handler is dropped here, so the other methods can pass handlers on unchecked.
void answerLater(FacebookGraphClient::Handler handler, FacebookGraphClient::Answer answer) {
    dispatchToMain([handler = std::move(handler), answer = std::move(answer)] {
        if (handler) handler(answer.result, answer.error);
    });
}

}  // namespace

FacebookGraphClient::FacebookGraphClient(FacebookSettings settings) : m_settings(std::move(settings)) {}

// Both "me" and "/me" give the base plus "/me"; an empty path gives the base plus "/".
std::string FacebookGraphClient::address(const std::string& path) const {
    return m_settings.graphBase + (path.compare(0, 1, "/") == 0 ? path : "/" + path);
}

void FacebookGraphClient::request(const std::string& path, const Parameters& parameters, const std::string& method,
                                  const std::string& accessToken, Handler handler) const {
    // Only the exact text "POST" posts; any other method goes out as a GET.
    perform(address(path), parameters, method == "POST", accessToken, std::move(handler));
}

void FacebookGraphClient::requestUrl(const std::string& url, const std::string& accessToken, Handler handler) const {
    // The added "/" ends the prefix at a path border. Without it, a base whose host ends in
    // "graph" would also match a longer host that goes on as "graph2".
    const std::string base = m_settings.graphBase + "/";
    const std::optional<Url> parsed = Url::parse(url);
    // An empty base would leave "/" as the whole prefix, so it is refused first. Only the path is
    // searched for "/..", since such a step could climb out of the base; a query may contain it.
    if (m_settings.graphBase.empty() || !parsed || url.compare(0, base.size(), base) != 0 ||
        parsed->path().find("/..") != std::string::npos) {
        answerLater(std::move(handler), {std::nullopt, packageError(ERROR_REFUSED, "The page is not a Graph address")});
        return;
    }
    perform(url, {}, false, accessToken, std::move(handler));
}

void FacebookGraphClient::perform(const std::string& url, const Parameters& parameters, bool post,
                                  const std::string& accessToken, Handler handler) const {
    if (m_settings.graphBase.empty()) {
        answerLater(std::move(handler), {std::nullopt, packageError(ERROR_REFUSED, "No Graph address is set")});
        return;
    }
    if (!qcs::mayCarryCredentials(url)) {
        answerLater(std::move(handler),
                    {std::nullopt, packageError(ERROR_REFUSED, "The Graph address is neither https nor a loopback host")});
        return;
    }
    qcs::Request request(url);
    qcs::ParameterList pairs(parameters.begin(), parameters.end());
    if (post)
        request.setBody(qcs::FormDataBody(pairs));
    else
        for (const auto& pair : pairs) request.addParameter(pair);
    if (!accessToken.empty()) request.addHeader("Authorization: Bearer " + accessToken);
    request.setTimeout(m_settings.timeoutMs);
    // Starting a thread can throw. The worker's lambda copies the handler instead of moving it, so
    // the outer catch still has one to answer with.
    try {
        // The worker holds its own copies only; the process's HTTP client
        // is never destroyed.
        std::thread([request = std::move(request), post, handler]() mutable {
            Answer answer;
            // An exception that left the thread function would end the process, so it becomes an
            // ERROR_TRANSPORT answer.
            try {
                qcs::HttpClient* client = qcs::HttpClient::instance();
                const net::HttpResponse response = post ? client->post(request) : client->get(request);
                answer = readAnswer(response.status, response.body);
            } catch (const std::exception& e) {
                answer = {std::nullopt, packageError(ERROR_TRANSPORT, e.what())};
            }
            answerLater(std::move(handler), std::move(answer));
        }).detach();
    } catch (const std::exception& e) {
        answerLater(std::move(handler), {std::nullopt, packageError(ERROR_TRANSPORT, e.what())});
    }
}

FacebookGraphClient::Answer FacebookGraphClient::readAnswer(int status, const std::string& body) {
    util::JSON json;
    bool parsed = false;
    try {
        json.parse(body);
        // A body of "null" parses but counts as no JSON, so with status 200 it gives
        // ERROR_BAD_ANSWER.
        parsed = !json.isNull();
    } catch (const util::JSON::JSONException&) {
    }
    if (status >= 200 && status < 300) {
        if (!parsed) return {std::nullopt, packageError(ERROR_BAD_ANSWER, "The Graph answer is no JSON")};
        return {std::move(json), std::nullopt};
    }
    // The general message stands unless the body offers a better one. Status 400 with {"error":
    // {"message": "Bad", "code": 7}} gives the message "Bad", "httpStatus" "400" and "graphCode"
    // "7".
    SocialError error = packageError(ERROR_HTTP, "The Graph refused the call (HTTP " + std::to_string(status) + ")");
    error.userInfo["httpStatus"] = std::to_string(status);
    if (parsed && json.hasObject("error")) {
        const util::JSON& graph = json["error"];
        if (graph.hasString("message")) error.message = graph.getString("message");
        if (graph.hasNumber("code")) error.userInfo["graphCode"] = std::to_string(graph.getInt64("code"));
    }
    return {std::nullopt, std::move(error)};
}

}  // namespace social
