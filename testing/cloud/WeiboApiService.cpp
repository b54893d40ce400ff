/*
 * Answers the Weibo API over HTTP from the accounts, posts and lock inherited from the Twitter
 * service. addRoutes() registers handlers that find the caller's account either from an OAuth2
 * token, through bearer(), or from an OAuth 1.0a signature, through signedAccount(). They then
 * reply with JSON or with an error in Weibo's own body shape. Handlers and setters share
 * m_accounts, m_loginToken, m_lifetime and m_invitations, so they take m_lock before touching
 * them.
 */
#include "testing/cloud/WeiboApiService.h"

#include "engine/Settings.h"
#include "testing/cloud/Router.h"

namespace localcloud {

// The base class keeps these paths and credentials; addRoutes() later joins the prefix and the
// friends path to register the signed friends route.
WeiboApiService::WeiboApiService()
    : TwitterApiService("weibo", "/weibo", "/2/statuses/update.json", "/2/friendships/friends/bilateral/ids.json",
                        settings::kWeiboConsumerKey, settings::kWeiboConsumerSecret) {}

// The status is the HTTP one and the code goes into the body, so a caller sees both, for example
// 400 with error_code 20003.
CloudAnswer WeiboApiService::weiboError(int status, int code, const std::string& message) const {
    return CloudAnswer::json({{"error", message}, {"error_code", code}}, status);
}

CloudAnswer WeiboApiService::unauthorized() const {
    return weiboError(401, 21332, "invalid_access_token");
}

// Takes no lock itself. The result points into m_accounts, so the caller must hold m_lock for as
// long as it uses the account.
TwitterApiService::Account* WeiboApiService::bearer(const CloudRecord& request) {
    const std::string header = request.header("Authorization");
    const std::string scheme = "OAuth2 ";
    // compare() clamps to the header's length, so a missing or short header simply differs and
    // returns null. Past this check the header is at least as long as the scheme, which keeps the
    // substr() below in range.
    if (header.compare(0, scheme.size(), scheme) != 0) return nullptr;
    auto it = m_accounts.find(header.substr(scheme.size()));
    // The end check must come first, since it->first may not be read there. An account stored
    // under an empty token cannot be reached by a bare scheme.
    return it == m_accounts.end() || it->first.empty() ? nullptr : &it->second;
}

// Does not call the base version, so the routes both services share are registered here too. The
// handlers capture this, so the service must outlive their use by the router.
void WeiboApiService::addRoutes(Router& router) {
    router.add("POST", "/weibo/oauth2/authorize", [this](const CloudRecord& r, CloudContext&) {
        if (r.formParam("client_id").empty() || r.formParam("redirect_uri").empty())
            return weiboError(400, 21323, "client_id and redirect_uri are needed");
        std::lock_guard<std::mutex> lock(m_lock);
        // Must come before the fallback below, which dereferences begin().
        if (m_accounts.empty()) return weiboError(403, 21330, "access_denied");
        // A login token that is unset or matches no account falls back to the first entry of
        // m_accounts.
        auto it = m_accounts.find(m_loginToken);
        const Account& account = it != m_accounts.end() ? it->second : m_accounts.begin()->second;
        return CloudAnswer::json(
            {{"uid", account.userId}, {"access_token", account.token}, {"expires_in", m_lifetime}});
    });
    router.add("GET", "/weibo/2/users/show.json", [this](const CloudRecord& r, CloudContext&) {
        std::lock_guard<std::mutex> lock(m_lock);
        Account* account = bearer(r);
        if (!account) return unauthorized();
        // An account can look up itself and nobody else; another uid gets this error even if such
        // an account exists.
        if (r.queryParam("uid") != account->userId) return weiboError(400, 20003, "User does not exists!");
        // The leading zero lets an empty userId parse as 0 instead of throwing, and changes
        // nothing for digits: "0123" still gives 123.
        return CloudAnswer::json({{"id", std::stoll("0" + account->userId)},
                                  {"idstr", account->userId},
                                  {"name", account->screenName},
                                  {"profile_url", "u/" + account->userId},
                                  {"profile_image_url", "http://tp.local/" + account->userId + ".jpg"}});
    });
    router.add("POST", "/weibo/2/statuses/update.json", [this](const CloudRecord& r, CloudContext& c) {
        std::lock_guard<std::mutex> lock(m_lock);
        Account* account = bearer(r);
        // Both services post to this path, so a request without a usable bearer token gets a
        // second chance as a signed one.
        if (!account) account = signedAccount(r, c.now());
        if (!account) return unauthorized();
        return postStatus(*account, r.formParam("status"), c);
    });
    router.add("POST", "/weibo/2/statuses/upload_url_text.json", [this](const CloudRecord& r, CloudContext& c) {
        std::lock_guard<std::mutex> lock(m_lock);
        Account* account = bearer(r);
        if (!account) return unauthorized();
        const std::string url = r.formParam("url");
        // rfind() with position 0 matches at the start alone, so an address further inside the
        // text does not count.
        if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
            return weiboError(400, 20007, "url is not a web address");
        return postStatus(*account, r.formParam("status") + " [" + url + "]", c);
    });
    router.add("GET", "/weibo/2/friendships/friends/ids.json", [this](const CloudRecord& r, CloudContext&) {
        std::lock_guard<std::mutex> lock(m_lock);
        Account* account = bearer(r);
        if (!account) return unauthorized();
        // This route reads no cursor from the request, so it passes the value that asks for the
        // first page in Twitter's cursor scheme.
        return friendIds(*account, "-1");
    });
    router.add("GET", "/weibo/2/friendships/friends/bilateral.json", [this](const CloudRecord& r, CloudContext&) {
        std::lock_guard<std::mutex> lock(m_lock);
        Account* account = bearer(r);
        if (!account) return unauthorized();
        nlohmann::json users = nlohmann::json::array();
        for (int64_t id : account->friends) {
            const std::string text = std::to_string(id);
            users.push_back({{"id", id}, {"idstr", text}, {"name", "User " + text}, {"profile_url", "u/" + text}});
            // Checked after the push, so the list stops at exactly 50 while total_number keeps the
            // full count: 60 friends give 50 users and a total of 60.
            if (users.size() >= 50) break;
        }
        return CloudAnswer::json({{"users", users}, {"total_number", account->friends.size()}});
    });
    router.add("POST", "/weibo/2/messages/invite.json", [this](const CloudRecord& r, CloudContext& c) {
        std::lock_guard<std::mutex> lock(m_lock);
        Account* account = bearer(r);
        if (!account) return unauthorized();
        // Refused before anything is stored, so a bad invitation leaves no record and uses up no
        // id.
        if (r.formParam("uid").empty()) return weiboError(400, 10016, "miss required parameter (uid)");
        m_invitations.push_back({account->userId, r.formParam("uid"), r.formParam("data")});
        c.changed();
        return CloudAnswer::json({{"id", m_nextId++}});
    });
    router.add("GET", m_prefix + m_friendsPath, [this](const CloudRecord& r, CloudContext& c) {
        std::lock_guard<std::mutex> lock(m_lock);
        Account* account = signedAccount(r, c.now());
        if (!account) return unauthorized();
        return friendIds(*account, r.queryParam("cursor"));
    });
}

// The token is looked up at authorize time, not here, so it may be set before its account exists.
void WeiboApiService::setLoginToken(const std::string& token) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_loginToken = token;
}

// Changes the expires_in that later logins report; bearer() does not consult it.
void WeiboApiService::setTokenLifetime(int64_t seconds) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_lifetime = seconds;
}

// Returns a copy made under the lock, so a test can read it while handlers go on adding.
std::vector<std::vector<std::string>> WeiboApiService::invitations() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_invitations;
}

}  // namespace localcloud
