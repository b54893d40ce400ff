/*
 * Answers signed status, friend-list and reverse-authentication requests from accounts held in
 * memory. A handler takes m_lock, has the verifier check the signature, then works on the account
 * the signature named. Reverse authentication takes two calls: requestToken() records a
 * short-lived token in m_requestTokens, and accessToken() accepts it once and gives out the
 * account's credentials. A refused signature leaves its reason in m_lastRefusal for lastRefusal()
 * to report.
 */
#include "testing/cloud/TwitterApiService.h"

#include <algorithm>
#include <cctype>

#include "engine/Settings.h"
#include "testing/cloud/Bytes.h"
#include "testing/cloud/CloudContext.h"
#include "testing/cloud/Router.h"

namespace localcloud {

namespace {

// Two characters a byte: randomHex(16) gives 32.
std::string randomHex(size_t bytes) {
    return lowerHex(randomBytes(bytes));
}

}  // namespace

// m_reverseAuth is set in the body because a delegating constructor can have no other initialiser.
// This is the one place that turns it on, so a derived network gets only the status and friends
// routes, and the reverse-authentication handlers can use the settings' consumer credentials
// directly.
TwitterApiService::TwitterApiService()
    : TwitterApiService("twitter", "/twitter", "/1.1/statuses/update.json", "/1.1/friends/ids.json",
                        settings::kTwitterConsumerKey, settings::kTwitterConsumerSecret) {
    m_reverseAuth = true;
}

TwitterApiService::TwitterApiService(std::string name, std::string prefix, std::string statusPath,
                                     std::string friendsPath, std::string consumerKey, std::string consumerSecret)
    : m_name(std::move(name)),
      m_prefix(std::move(prefix)),
      m_statusPath(std::move(statusPath)),
      m_friendsPath(std::move(friendsPath)),
      m_verifier(std::move(consumerKey), std::move(consumerSecret)) {}

// The innermost braces make one object and the pair around it an array, so "errors" is a list of
// one. Virtual, so that a derived network can answer in its own error shape.
CloudAnswer TwitterApiService::unauthorized() const {
    return CloudAnswer::json({{"errors", {{{"code", 32}, {"message", "Could not authenticate you."}}}}}, 401);
}

CloudAnswer TwitterApiService::refused(int code, const std::string& message) const {
    return CloudAnswer::json({{"errors", {{{"code", code}, {"message", message}}}}}, 403);
}

// The verifier calls back with the request's token to learn the account's secret; an unknown token
// gives it nullopt. The returned pointer goes into m_accounts, so the caller must hold m_lock from
// before this call until it has finished with the account.
TwitterApiService::Account* TwitterApiService::signedAccount(const CloudRecord& request, int64_t nowMs) {
    const OAuthVerifier::Result result = m_verifier.verify(request, nowMs, [this](const std::string& token) {
        auto it = m_accounts.find(token);
        return it == m_accounts.end() ? std::optional<std::string>() : std::optional<std::string>(it->second.secret);
    });
    if (!result.ok) {
        m_lastRefusal = result.reason;
        return nullptr;
    }
    m_lastRefusal.clear();
    return &m_accounts.at(result.token);
}

// The limit counts bytes, not characters: 280 pass and 281 are refused, and a letter that takes
// two bytes in UTF-8 counts twice. Duplicates are sought by exact text in all the account's posts,
// not just the last one. Both refusals return before an id is used up or a change is reported.
CloudAnswer TwitterApiService::postStatus(Account& account, const std::string& status, CloudContext& context) {
    if (status.empty() || status.size() > MAX_STATUS_BYTES) return refused(186, "Status is over 280 characters.");
    if (std::find(account.statuses.begin(), account.statuses.end(), status) != account.statuses.end())
        return refused(187, "Status is a duplicate.");
    account.statuses.push_back(status);
    const int64_t id = m_nextId++;
    context.changed();
    nlohmann::json post = {{"id", id}, {"id_str", std::to_string(id)}, {"text", status}};
    // Weibo names the text form of the id "idstr".
    if (m_name == "weibo") post["idstr"] = std::to_string(id);
    return CloudAnswer::json(post);
}

// The cursor is simply an offset into the friends. With 12000 of them, "-1" gives the first 5000
// and next_cursor 5000, then 5000 gives 10000, and 10000 gives the last 2000 with next_cursor 0.
// Exactly 5000 friends make one page, with no empty page after it. An offset past the end gives no
// ids and next_cursor 0.
CloudAnswer TwitterApiService::friendIds(const Account& account, const std::string& cursor) const {
    size_t offset = 0;
    if (!cursor.empty() && cursor != "-1") {
        // At most 12 digits keeps std::stoll within range, and digits only means that it cannot
        // throw. Any negative number but -1 is refused here.
        if (cursor.size() > 12 || !std::all_of(cursor.begin(), cursor.end(), [](unsigned char c) { return std::isdigit(c); }))
            return CloudAnswer::json({{"errors", {{{"code", 44}, {"message", "cursor parameter is invalid"}}}}}, 400);
        offset = static_cast<size_t>(std::stoll(cursor));
    }
    nlohmann::json ids = nlohmann::json::array();
    for (size_t i = offset; i < account.friends.size() && i < offset + PAGE_SIZE; ++i) ids.push_back(account.friends[i]);
    const size_t next = offset + PAGE_SIZE < account.friends.size() ? offset + PAGE_SIZE : 0;
    // previous_cursor is the current offset negated, so -5000 on the second page and 0 on the
    // first.
    return CloudAnswer::json({{"ids", ids},
                              {"next_cursor", static_cast<int64_t>(next)},
                              {"next_cursor_str", std::to_string(next)},
                              {"previous_cursor", offset == 0 ? int64_t(0) : -static_cast<int64_t>(offset)}});
}

// The handlers capture this, so the service must outlive the routes. The first two lock here,
// because the account pointer must stay valid until the answer is built. The
// reverse-authentication handlers lock for themselves, and a second lock here would deadlock on
// the plain std::mutex.
void TwitterApiService::addRoutes(Router& router) {
    router.add("POST", m_prefix + m_statusPath, [this](const CloudRecord& r, CloudContext& c) {
        std::lock_guard<std::mutex> lock(m_lock);
        Account* account = signedAccount(r, c.now());
        if (!account) return unauthorized();
        return postStatus(*account, r.formParam("status"), c);
    });
    router.add("GET", m_prefix + m_friendsPath, [this](const CloudRecord& r, CloudContext& c) {
        std::lock_guard<std::mutex> lock(m_lock);
        Account* account = signedAccount(r, c.now());
        if (!account) return unauthorized();
        return friendIds(*account, r.queryParam("cursor"));
    });
    if (!m_reverseAuth) return;
    router.add("POST", m_prefix + "/oauth/request_token",
               [this](const CloudRecord& r, CloudContext& c) { return requestToken(r, c); });
    router.add("POST", m_prefix + "/oauth/access_token",
               [this](const CloudRecord& r, CloudContext& c) { return accessToken(r, c); });
}

// First step of reverse authentication, signed with the consumer credentials alone as no account
// is involved yet. A bad signature gets 401, a good one with the wrong mode 400.
CloudAnswer TwitterApiService::requestToken(const CloudRecord& request, CloudContext& context) {
    std::lock_guard<std::mutex> lock(m_lock);
    const OAuthVerifier::Result result = m_verifier.verifyConsumer(request, context.now());
    if (!result.ok) {
        m_lastRefusal = result.reason;
        return unauthorized();
    }
    if (request.formParam("x_auth_mode") != "reverse_auth") {
        m_lastRefusal = "not a reverse-authentication request";
        return CloudAnswer::text(400, "x_auth_mode must be reverse_auth");
    }
    m_lastRefusal.clear();
    const int64_t now = context.now();
    // Abandoned tokens are swept here, on each new request, so the map does not grow without end.
    for (auto it = m_requestTokens.begin(); it != m_requestTokens.end();)
        it = it->second <= now ? m_requestTokens.erase(it) : std::next(it);
    const std::string token = randomHex(16);
    // Seconds to milliseconds: the token lives for 300 * 1000 = 300000 ms of the cloud's clock.
    m_requestTokens[token] = now + REQUEST_TOKEN_TTL_S * 1000;
    const std::string consumerKey = result.oauth.at("oauth_consumer_key");
    // The signature covers just the token. accessToken() computes it again and compares, so both
    // sides must use the same secret and input. It reads nothing else of the text below but the
    // token.
    const std::string signature = OAuthVerifier::hmacSha1Base64(settings::kTwitterConsumerSecret, token);
    return CloudAnswer::text(
        200, "OAuth oauth_consumer_key=\"" + OAuthVerifier::encode(consumerKey) + "\", oauth_nonce=\"" +
                 randomHex(8) + "\", oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"" +
                 std::to_string(now / 1000) + "\", oauth_token=\"" + token + "\", oauth_version=\"1.0\", oauth_signature=\"" +
                 OAuthVerifier::encode(signature) + "\"");
}

// Second step: the request is signed for an account and carries the text from requestToken() as a
// form field. The refusals after the signature check share one answer, and only m_lastRefusal
// tells them apart. The request token is erased after the last check, so a refused attempt does
// not use it up.
CloudAnswer TwitterApiService::accessToken(const CloudRecord& request, CloudContext& context) {
    std::lock_guard<std::mutex> lock(m_lock);
    Account* account = signedAccount(request, context.now());
    if (!account) return unauthorized();
    auto refuse = [this](const char* why) {
        m_lastRefusal = why;
        return CloudAnswer::text(401, "Reverse auth credentials are invalid");
    };
    if (request.formParam("x_reverse_auth_target") != settings::kTwitterConsumerKey) return refuse("wrong target");
    const auto parameters = OAuthVerifier::parseHeader(request.formParam("x_reverse_auth_parameters"));
    if (!parameters || !parameters->count("oauth_token") || !parameters->count("oauth_signature"))
        return refuse("no reverse-authentication parameters");
    const std::string token = parameters->at("oauth_token");
    // The expiry is tested again because the sweep runs only in requestToken(), so a stale token
    // may still be in the map.
    auto live = m_requestTokens.find(token);
    if (live == m_requestTokens.end() || live->second <= context.now()) return refuse("unknown or stale request token");
    if (parameters->at("oauth_signature") != OAuthVerifier::hmacSha1Base64(settings::kTwitterConsumerSecret, token))
        return refuse("forged reverse-authentication parameters");
    // Single use.
    m_requestTokens.erase(live);
    // The values are encoded so that a "&" or "=" inside one cannot split the form text.
    return CloudAnswer::text(200, "oauth_token=" + OAuthVerifier::encode(account->token) + "&oauth_token_secret=" +
                                      OAuthVerifier::encode(account->secret) + "&user_id=" +
                                      OAuthVerifier::encode(account->userId) + "&screen_name=" +
                                      OAuthVerifier::encode(account->screenName),
                             "text/html");
}

// Request tokens are not saved, so a client caught between the two steps by a restart must begin
// again.
nlohmann::json TwitterApiService::saveState() const {
    std::lock_guard<std::mutex> lock(m_lock);
    nlohmann::json accounts = nlohmann::json::array();
    for (const auto& [token, a] : m_accounts)
        accounts.push_back({{"token", a.token},
                            {"secret", a.secret},
                            {"userId", a.userId},
                            {"screenName", a.screenName},
                            {"friends", a.friends},
                            {"statuses", a.statuses}});
    return {{"accounts", accounts}, {"nextId", m_nextId}};
}

// Everything is read into locals first, so a missing or mistyped member throws before the service
// changes. The initialisers follow the order of Account's fields and must be kept in step with it.
void TwitterApiService::loadState(const nlohmann::json& state) {
    std::map<std::string, Account> accounts;
    for (const nlohmann::json& a : state.at("accounts"))
        accounts[a.at("token").get<std::string>()] =
            Account{a.at("token").get<std::string>(),         a.at("secret").get<std::string>(),
                    a.at("userId").get<std::string>(),        a.at("screenName").get<std::string>(),
                    a.at("friends").get<std::vector<int64_t>>(), a.at("statuses").get<std::vector<std::string>>()};
    const int64_t nextId = state.at("nextId").get<int64_t>();
    std::lock_guard<std::mutex> lock(m_lock);
    m_accounts = std::move(accounts);
    m_nextId = nextId;
}

// The verifier remembers nonces of its own and has to be cleared too. 1000 repeats the starting
// value of m_nextId in the class.
void TwitterApiService::reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_accounts.clear();
    m_lastRefusal.clear();
    m_nextId = 1000;
    m_requestTokens.clear();
    m_verifier.forgetNonces();
}

// Replaces the whole account, its posts included, so the duplicate check then knows only the
// statuses passed in.
void TwitterApiService::addAccount(const Account& account) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_accounts[account.token] = account;
}

void TwitterApiService::removeAccount(const std::string& token) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_accounts.erase(token);
}

// Returns a copy, which stays usable without the lock but does not follow later posts.
std::optional<TwitterApiService::Account> TwitterApiService::account(const std::string& token) const {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_accounts.find(token);
    if (it == m_accounts.end()) return std::nullopt;
    return it->second;
}

std::string TwitterApiService::lastRefusal() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lastRefusal;
}

}  // namespace localcloud
