#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "testing/cloud/CloudService.h"
#include "testing/cloud/TokenStore.h"

namespace localcloud {

// The social network's Graph as the game's Facebook client package calls
// it, under /graph/. Every route but the login and the pictures wants
// "Authorization: Bearer <token>" with a token of this service (tests
// issue them with issueToken; a login issues one), else 401. Errors are
// {"error": {"message": ..., "code": N}}: 1 bad request, 2 bad token, 3 a
// permission is missing, 4 the player declined.
//   POST /graph/oauth/login        form client_id, scope ("a,b") -> {"access_token",
//                                  "user_id", "granted_scopes": [...]}: the login
//                                  user (else the first, else a new "Local Player")
//   GET  /graph/me                 {"id", "name", "username"}
//   POST /graph/me/feed            form message, link, name, picture, description
//                                  (publish_actions needed) -> {"id": "<uid>_<n>"}
//   POST /graph/me/scores          form score (an integer) -> {"success": true}
//   GET  /graph/me/friends         ?limit (1..5000, default the page size) &after
//                                  (an offset) -> {"data": [{"id", "name",
//                                  "username"}], "paging": {"next": URL}} (next while
//                                  more remain)
//   POST /graph/me/permissions     form permission ("a,b"), audience ->
//                                  {"success": true, "granted": [...]}
//   GET  /graph/me/frictionless_recipients  {"data": [ids]}
//   POST /graph/dialog/apprequests form message, title, to or suggestions,
//                                  frictionless -> what the player did:
//                                  {"resultCode": 0|1, "resultURL": ...}
//   GET  /graph/{uid}/picture      ?type=small|normal|large|square: a PNG
// State: the users, their posts and scores, the tokens (as digests), the
// settings below.
class GraphService : public CloudService {
public:
    struct User {
        std::string id;
        std::string name;
        std::string username;
        std::vector<std::string> friends;       // user ids, in order
        std::set<std::string> permissions;      // granted to the game
        std::vector<std::string> frictionless;  // who takes requests without a confirmation
    };
    struct Post {
        std::string id;
        std::string userId;
        std::string kind;  // "feed" or "score"
        std::vector<std::pair<std::string, std::string>> fields;
    };
    // What the request dialog answers: the player's outcome.
    struct DialogAnswer {
        int resultCode = 0;
        std::optional<std::string> resultURL;
    };
    static constexpr int DEFAULT_PAGE_SIZE = 25;
    static constexpr int MAX_PAGE_SIZE = 5000;

    GraphService();

    std::string name() const override;
    void addRoutes(Router& router) override;
    nlohmann::json saveState() const override;
    void loadState(const nlohmann::json& state) override;
    void reset() override;

    // Adds the user, replacing one of the same id.
    void addUser(const User& user);
    std::optional<User> user(const std::string& id) const;
    // A new token for the user, valid until revoked.
    std::string issueToken(const std::string& userId);
    void revokeToken(const std::string& token);
    std::vector<Post> posts() const;
    // Friends per page when a call names no limit.
    void setPageSize(int size);
    // The user a login signs in as ("" the first user).
    void setLoginUser(const std::string& id);
    // Logins (and publish permissions) the player declines.
    void setDeclineLogin(bool decline);
    void setDeclinePublish(bool decline);
    // None: the dialog completes and names the request it sent.
    void setDialogAnswer(std::optional<DialogAnswer> answer);

private:
    // The user of the request's bearer token, under m_lock.
    const User* bearer(const std::string& authorization) const;
    void clear();

    mutable std::mutex m_lock;
    TokenStore m_tokens;
    std::map<std::string, User> m_users;
    std::vector<Post> m_posts;
    int m_pageSize = DEFAULT_PAGE_SIZE;
    std::string m_loginUser;
    bool m_declineLogin = false;
    bool m_declinePublish = false;
    std::optional<DialogAnswer> m_dialogAnswer;
    int64_t m_nextId = 1;
};

}  // namespace localcloud
