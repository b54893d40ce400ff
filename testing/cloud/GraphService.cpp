/*
 * Plays a social network's graph interface: login, profile, posts, scores, friends, permissions,
 * request dialogs and pictures. A login or issueToken yields a token whose subject is a user id;
 * most routes then take m_lock, turn the Authorization header into a user through bearer, and read
 * or change that user and the posts. Tests steer the answers through the setters, which share the
 * same lock and members. saveState and loadState carry all of this, the tokens included, and reset
 * empties it.
 */
#include "testing/cloud/GraphService.h"

#include <chrono>
#include <cstdio>
#include <zlib.h>

#include "testing/cloud/CloudContext.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/PngFile.h"
#include "testing/cloud/Router.h"

namespace localcloud {

namespace {

// These codes go into the body's "error" object beside the message and are separate from the HTTP
// status. A client needs them to tell a 403 for a missing permission (3) from a 403 for a player
// who declined (4).
constexpr int BAD_REQUEST = 1;
constexpr int BAD_TOKEN = 2;
constexpr int NOT_GRANTED = 3;
constexpr int DECLINED = 4;

CloudAnswer graphError(int status, int code, const std::string& message) {
    return CloudAnswer::json({{"error", {{"message", message}, {"code", code}}}}, status);
}

CloudAnswer badToken() {
    return graphError(401, BAD_TOKEN, "The access token is not valid");
}

// Splits at commas and drops empty items: "a,,b," gives "a" and "b". The loop also runs with start
// equal to the size, as after that last comma, where substr is still valid and yields an empty
// item.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find(',', start);
        const std::string item = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!item.empty()) items.push_back(item);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return items;
}

// A whole decimal number in [low, high]; nullopt otherwise.
std::optional<long long> number(const std::string& text, long long low, long long high) {
    // Eighteen characters always fit a long long, so stoll below cannot overflow. A lone "-" and a
    // leading "+" are refused, while leading zeros pass: "007" is 7.
    if (text.empty() || text.size() > 18) return std::nullopt;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return std::nullopt;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
    const long long value = std::stoll(text);
    if (value < low || value > high) return std::nullopt;
    return value;
}

// A square PNG of one colour made from the id, so each user looks apart.
std::string picture(const std::string& id, int side) {
    // The colour is the low 24 bits of the id's CRC, lowest byte first: 0x12345678 would give the
    // bytes 78 56 34 for each pixel. The same id therefore keeps its colour at every size, and
    // side 50 makes 7500 bytes.
    const uLong hash = crc32(0, reinterpret_cast<const Bytef*>(id.data()), static_cast<uInt>(id.size()));
    std::string pixels;
    for (int n = 0; n < side * side; ++n) {
        pixels.push_back(static_cast<char>(hash & 0xFF));
        pixels.push_back(static_cast<char>((hash >> 8) & 0xFF));
        pixels.push_back(static_cast<char>((hash >> 16) & 0xFF));
    }
    return pngFile(side, side, 3, pixels);
}

// Why the player of the request may not post; none when they may.
std::optional<CloudAnswer> publishRefusal(const GraphService::User* user) {
    // A null user is what bearer returns for a refused token. Callers may dereference the user
    // once this returns none.
    if (!user) return badToken();
    if (!user->permissions.count("publish_actions"))
        return graphError(403, NOT_GRANTED, "publish_actions is not granted");
    return std::nullopt;
}

nlohmann::json userJson(const GraphService::User& user) {
    nlohmann::json out = {{"id", user.id}, {"name", user.name}};
    if (!user.username.empty()) out["username"] = user.username;
    return out;
}

}  // namespace

// The token store is given the system clock in milliseconds since the epoch, so an offset set on
// the cloud's own clock does not enter here.
GraphService::GraphService()
    : m_tokens([] {
          return std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
              .count();
      }) {}

std::string GraphService::name() const {
    return "graph";
}

// Returns the user a "Bearer " header stands for, or null for another scheme, a refused token or a
// token whose user does not exist. It takes no lock: the caller must hold m_lock and keep it while
// using the pointer, which points into m_users. A header shorter than the prefix simply compares
// unequal.
const GraphService::User* GraphService::bearer(const std::string& authorization) const {
    const std::string prefix = "Bearer ";
    if (authorization.compare(0, prefix.size(), prefix) != 0) return nullptr;
    const std::optional<Token> token = m_tokens.check(authorization.substr(prefix.size()), "graph");
    if (!token) return nullptr;
    auto it = m_users.find(token->subject);
    return it == m_users.end() ? nullptr : &it->second;
}

void GraphService::addRoutes(Router& router) {
    router.add("POST", "/graph/oauth/login", [this](const CloudRecord& r, CloudContext& c) {
        if (r.formParam("client_id").empty()) return graphError(400, BAD_REQUEST, "client_id is missing");
        std::lock_guard<std::mutex> lock(m_lock);
        // Declining comes before the default users are made, so a declined login leaves the
        // service unchanged.
        if (m_declineLogin) return graphError(403, DECLINED, "The player declined the login");
        // The player and two friends, when no test has made the users.
        if (m_users.empty()) {
            m_users["1000"] = User{"1000", "Local Player", "local.player", {"1001", "1002"}, {}, {}};
            m_users["1001"] = User{"1001", "Ada Lund", "ada.lund", {"1000"}, {}, {}};
            m_users["1002"] = User{"1002", "Bo Krane", "bo.krane", {"1000"}, {}, {}};
        }
        // An unset or unknown login user falls back to the first by id, which is "1000" among the
        // default users. The map is not empty here, so begin() can be dereferenced.
        auto it = m_users.find(m_loginUser);
        User& user = it != m_users.end() ? it->second : m_users.begin()->second;
        const std::vector<std::string> scopes = splitList(r.formParam("scope"));
        // Scopes add to what the user already holds, so a later login with fewer scopes takes
        // nothing away. The answer lists just the scopes asked for this time.
        user.permissions.insert(scopes.begin(), scopes.end());
        const Token token = m_tokens.issue("graph", user.id, 0, std::chrono::seconds(0));
        c.changed();
        return CloudAnswer::json({{"access_token", token.value}, {"user_id", user.id}, {"granted_scopes", scopes}});
    });
    router.add("GET", "/graph/me", [this](const CloudRecord& r, CloudContext&) {
        std::lock_guard<std::mutex> lock(m_lock);
        const User* user = bearer(r.header("Authorization"));
        if (!user) return badToken();
        return CloudAnswer::json(userJson(*user));
    });
    router.add("POST", "/graph/me/feed", [this](const CloudRecord& r, CloudContext& c) {
        std::lock_guard<std::mutex> lock(m_lock);
        const User* user = bearer(r.header("Authorization"));
        if (std::optional<CloudAnswer> refusal = publishRefusal(user)) return *refusal;
        if (r.formParam("message").empty() && r.formParam("link").empty())
            return graphError(400, BAD_REQUEST, "A post needs a message or a link");
        // Posts, scores and dialog requests draw on one counter, so a number is not used twice
        // between them: a first feed post by user 1000 is "1000_1", and a score after it has the
        // id "2".
        Post post{user->id + "_" + std::to_string(m_nextId++), user->id, "feed", r.form};
        m_posts.push_back(post);
        c.changed();
        return CloudAnswer::json({{"id", post.id}});
    });
    router.add("POST", "/graph/me/scores", [this](const CloudRecord& r, CloudContext& c) {
        std::lock_guard<std::mutex> lock(m_lock);
        const User* user = bearer(r.header("Authorization"));
        if (std::optional<CloudAnswer> refusal = publishRefusal(user)) return *refusal;
        // The bounds are plus and minus 2^53, the range in which a double holds every whole number
        // exactly. A missing score is empty text and fails here too. The value is just checked;
        // the post keeps the form as sent.
        if (!number(r.formParam("score"), -(1LL << 53), 1LL << 53))
            return graphError(400, BAD_REQUEST, "The score must be a whole number");
        m_posts.push_back({std::to_string(m_nextId++), user->id, "score", r.form});
        c.changed();
        return CloudAnswer::json({{"success", true}});
    });
    router.add("GET", "/graph/me/friends", [this](const CloudRecord& r, CloudContext& c) {
        std::lock_guard<std::mutex> lock(m_lock);
        const User* user = bearer(r.header("Authorization"));
        if (!user) return badToken();
        long long limit = m_pageSize;
        if (!r.queryParam("limit").empty()) {
            const std::optional<long long> asked = number(r.queryParam("limit"), 1, MAX_PAGE_SIZE);
            if (!asked) return graphError(400, BAD_REQUEST, "limit must be 1 to 5000");
            limit = *asked;
        }
        long long after = 0;
        if (!r.queryParam("after").empty()) {
            // The upper bound of 2^40 keeps after + limit far from overflow. An offset past the
            // end of the list is accepted and gives an empty page.
            const std::optional<long long> offset = number(r.queryParam("after"), 0, 1LL << 40);
            if (!offset) return graphError(400, BAD_REQUEST, "after is no page of this list");
            after = *offset;
        }
        nlohmann::json data = nlohmann::json::array();
        const long long total = static_cast<long long>(user->friends.size());
        for (long long i = after; i < total && i < after + limit; ++i) {
            const std::string& id = user->friends[static_cast<size_t>(i)];
            auto known = m_users.find(id);
            // A friend's id need not belong to a known user; such a friend is listed with the id
            // alone.
            data.push_back(known != m_users.end() ? userJson(known->second) : nlohmann::json{{"id", id}});
        }
        nlohmann::json out = {{"data", data}};
        // With five friends and a limit of 2, the first page links to after=2 and the second to
        // after=4. The third holds one friend and has no link, since 4 + 2 is not below 5, and
        // that absence ends the client's walk. The link carries no token, so the client must send
        // its Authorization header again.
        if (after + limit < total)
            out["paging"] = {{"next", c.cloud.address() + "/graph/me/friends?limit=" + std::to_string(limit) +
                                          "&after=" + std::to_string(after + limit)}};
        return CloudAnswer::json(out);
    });
    router.add("POST", "/graph/me/permissions", [this](const CloudRecord& r, CloudContext& c) {
        std::lock_guard<std::mutex> lock(m_lock);
        const User* found = bearer(r.header("Authorization"));
        if (!found) return badToken();
        const std::vector<std::string> asked = splitList(r.formParam("permission"));
        if (asked.empty()) return graphError(400, BAD_REQUEST, "permission is missing");
        if (m_declinePublish) return graphError(403, DECLINED, "The player declined the permission");
        // bearer gives a const pointer, so the user is looked up again to be changed. Users are
        // stored under their own id, so this finds the same entry and does not insert one.
        User& user = m_users[found->id];
        user.permissions.insert(asked.begin(), asked.end());
        c.changed();
        return CloudAnswer::json({{"success", true}, {"granted", asked}});
    });
    router.add("GET", "/graph/me/frictionless_recipients", [this](const CloudRecord& r, CloudContext&) {
        std::lock_guard<std::mutex> lock(m_lock);
        const User* user = bearer(r.header("Authorization"));
        if (!user) return badToken();
        return CloudAnswer::json({{"data", user->frictionless}});
    });
    router.add("POST", "/graph/dialog/apprequests", [this](const CloudRecord& r, CloudContext& c) {
        std::lock_guard<std::mutex> lock(m_lock);
        const User* user = bearer(r.header("Authorization"));
        if (!user) return badToken();
        // A set answer is not used up: it serves each later dialog until it is replaced or
        // cleared, and it takes no request number.
        if (m_dialogAnswer) {
            nlohmann::json out = {{"resultCode", m_dialogAnswer->resultCode}};
            if (m_dialogAnswer->resultURL) out["resultURL"] = *m_dialogAnswer->resultURL;
            return CloudAnswer::json(out);
        }
        const std::string request = std::to_string(m_nextId++);
        c.changed();
        return CloudAnswer::json(
            {{"resultCode", 0}, {"resultURL", c.cloud.address() + "/graph/dialog/apprequests/done?request=" + request}});
    });
    router.add("GET", "/graph/{uid}/picture", [this](const CloudRecord& r, CloudContext& c) {
        const std::string type = r.queryParam("type").empty() ? "normal" : r.queryParam("type");
        int side = 0;
        if (type == "small" || type == "square")
            side = 50;
        else if (type == "normal")
            side = 100;
        else if (type == "large")
            side = 200;
        else
            return graphError(400, BAD_REQUEST, "type must be small, normal, large or square");
        std::lock_guard<std::mutex> lock(m_lock);
        // This route asks for no token, just for an id that is known. The type was checked before,
        // so a bad type gives 400 even for an unknown user.
        if (!m_users.count(c.param("uid"))) return graphError(404, BAD_REQUEST, "No such user");
        return CloudAnswer::text(200, picture(c.param("uid"), side), "image/png");
    });
}

// Replaces a user of the same id whole, permissions included. Once any user is added, a login no
// longer makes the default ones.
void GraphService::addUser(const User& user) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_users[user.id] = user;
}

// Hands out a copy, so the caller can keep it after the lock is released; later changes do not
// show in it.
std::optional<GraphService::User> GraphService::user(const std::string& id) const {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_users.find(id);
    if (it == m_users.end()) return std::nullopt;
    return it->second;
}

// The id is not checked against the users. A token for an unknown id is refused by bearer until
// addUser adds that user.
std::string GraphService::issueToken(const std::string& userId) {
    return m_tokens.issue("graph", userId, 0, std::chrono::seconds(0)).value;
}

void GraphService::revokeToken(const std::string& token) {
    m_tokens.revoke(token);
}

std::vector<GraphService::Post> GraphService::posts() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_posts;
}

void GraphService::setPageSize(int size) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Sizes out of range are pulled to the nearest bound, so 0 becomes 1. A page of at least one
    // friend keeps the "next" links moving forward.
    m_pageSize = size < 1 ? 1 : size > MAX_PAGE_SIZE ? MAX_PAGE_SIZE : size;
}

void GraphService::setLoginUser(const std::string& id) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_loginUser = id;
}

void GraphService::setDeclineLogin(bool decline) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_declineLogin = decline;
}

void GraphService::setDeclinePublish(bool decline) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_declinePublish = decline;
}

void GraphService::setDialogAnswer(std::optional<DialogAnswer> answer) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_dialogAnswer = std::move(answer);
}

nlohmann::json GraphService::saveState() const {
    std::lock_guard<std::mutex> lock(m_lock);
    nlohmann::json users = nlohmann::json::array();
    for (const auto& [id, u] : m_users)
        users.push_back({{"id", u.id},
                         {"name", u.name},
                         {"username", u.username},
                         {"friends", u.friends},
                         {"permissions", u.permissions},
                         {"frictionless", u.frictionless}});
    nlohmann::json posts = nlohmann::json::array();
    for (const Post& p : m_posts)
        posts.push_back({{"id", p.id}, {"userId", p.userId}, {"kind", p.kind}, {"fields", p.fields}});
    nlohmann::json state = {{"users", users},           {"posts", posts},
                            {"tokens", m_tokens.saveState()}, {"pageSize", m_pageSize},
                            {"loginUser", m_loginUser}, {"declineLogin", m_declineLogin},
                            {"declinePublish", m_declinePublish}, {"nextId", m_nextId}};
    // Written just when an answer is set; loadState takes a missing "dialogAnswer" as none.
    if (m_dialogAnswer) {
        state["dialogAnswer"] = {{"resultCode", m_dialogAnswer->resultCode}};
        if (m_dialogAnswer->resultURL) state["dialogAnswer"]["resultURL"] = *m_dialogAnswer->resultURL;
    }
    return state;
}

void GraphService::loadState(const nlohmann::json& state) {
    // Read whole before anything changes: a state of another shape throws
    // and leaves the service as it was.
    std::map<std::string, User> users;
    for (const nlohmann::json& u : state.at("users"))
        users[u.at("id").get<std::string>()] =
            User{u.at("id").get<std::string>(),
                 u.at("name").get<std::string>(),
                 u.at("username").get<std::string>(),
                 u.at("friends").get<std::vector<std::string>>(),
                 u.at("permissions").get<std::set<std::string>>(),
                 u.at("frictionless").get<std::vector<std::string>>()};
    std::vector<Post> posts;
    for (const nlohmann::json& p : state.at("posts"))
        posts.push_back({p.at("id").get<std::string>(), p.at("userId").get<std::string>(),
                         p.at("kind").get<std::string>(),
                         p.at("fields").get<std::vector<std::pair<std::string, std::string>>>()});
    std::optional<DialogAnswer> dialog;
    if (state.contains("dialogAnswer")) {
        const nlohmann::json& d = state.at("dialogAnswer");
        dialog = DialogAnswer{d.at("resultCode").get<int>(), std::nullopt};
        if (d.contains("resultURL")) dialog->resultURL = d.at("resultURL").get<std::string>();
    }
    const int pageSize = state.at("pageSize").get<int>();
    const std::string loginUser = state.at("loginUser").get<std::string>();
    const bool declineLogin = state.at("declineLogin").get<bool>();
    const bool declinePublish = state.at("declinePublish").get<bool>();
    // The counter is restored with the posts; starting again at 1 would repeat ids they already
    // use.
    const int64_t nextId = state.at("nextId").get<int64_t>();
    // The tokens load before the members below are assigned, so if this throws, the users, posts
    // and settings are still the old ones.
    m_tokens.loadState(state.at("tokens"));
    std::lock_guard<std::mutex> lock(m_lock);
    m_users = std::move(users);
    m_posts = std::move(posts);
    // A stored size below 1 becomes the default here, whereas setPageSize would make it 1.
    m_pageSize = pageSize < 1 ? DEFAULT_PAGE_SIZE : pageSize > MAX_PAGE_SIZE ? MAX_PAGE_SIZE : pageSize;
    m_loginUser = loginUser;
    m_declineLogin = declineLogin;
    m_declinePublish = declinePublish;
    m_dialogAnswer = dialog;
    m_nextId = nextId;
}

void GraphService::reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    clear();
}

// Takes no lock itself, because reset already holds m_lock and locking it twice in one thread is
// not allowed. The counter can return to 1 since the posts that used its numbers go as well.
void GraphService::clear() {
    m_tokens.clear();
    m_users.clear();
    m_posts.clear();
    m_pageSize = DEFAULT_PAGE_SIZE;
    m_loginUser.clear();
    m_declineLogin = false;
    m_declinePublish = false;
    m_dialogAnswer.reset();
    m_nextId = 1;
}

}  // namespace localcloud
