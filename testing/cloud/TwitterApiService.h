#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "testing/cloud/CloudAnswer.h"
#include "testing/cloud/CloudContext.h"
#include "testing/cloud/CloudService.h"
#include "testing/cloud/OAuthVerifier.h"

namespace localcloud {

// The Twitter REST API as the game's Twitter service calls it, under
// /twitter/. Every route wants an "Authorization: OAuth ..." header whose
// HMAC-SHA1 signature the cloud recomputes (OAuthVerifier) for the build's
// consumer credentials and an account's token and secret; anything else
// gets 401 {"errors": [{"code": 32, "message": "Could not authenticate you."}]}.
//   POST /twitter/1.1/statuses/update.json  form status -> {"id", "id_str", "text"};
//        a status the account already posted: 403 code 187; an empty one or
//        one over 280 characters (bytes here): 403 code 186
//   GET  /twitter/1.1/friends/ids.json      ?cursor (-1 the first page, else a
//        next_cursor) -> {"ids": [...], "next_cursor", "previous_cursor"},
//        PAGE_SIZE ids a page, next_cursor 0 on the last
//   POST /twitter/oauth/request_token      form x_auth_mode=reverse_auth, signed with
//        the consumer alone -> the reverse-authentication parameters, an
//        "OAuth ..." header text holding a request token (single use, for
//        REQUEST_TOKEN_TTL_S)
//   POST /twitter/oauth/access_token       signed for an account, form
//        x_reverse_auth_target (the consumer key) and x_reverse_auth_parameters
//        (that text) -> "oauth_token=..&oauth_token_secret=..&user_id=..&screen_name=.."
//        of the account; a missing, reused or forged request token: 401
// State: the accounts (token, secret, user id, screen name, friends, posts).
class TwitterApiService : public CloudService {
public:
    static constexpr size_t PAGE_SIZE = 5000;
    static constexpr size_t MAX_STATUS_BYTES = 280;
    static constexpr int64_t REQUEST_TOKEN_TTL_S = 300;
    struct Account {
        std::string token;
        std::string secret;
        std::string userId;
        std::string screenName;
        std::vector<int64_t> friends;
        std::vector<std::string> statuses;
    };

    TwitterApiService();

    std::string name() const override { return m_name; }
    void addRoutes(Router& router) override;
    nlohmann::json saveState() const override;
    void loadState(const nlohmann::json& state) override;
    void reset() override;

    // Adds the account, replacing one of the same token.
    void addAccount(const Account& account);
    void removeAccount(const std::string& token);
    std::optional<Account> account(const std::string& token) const;
    // Why the last request was refused ("" when none was).
    std::string lastRefusal() const;

protected:
    // For a network of the same REST shapes under another base.
    TwitterApiService(std::string name, std::string prefix, std::string statusPath, std::string friendsPath,
                      std::string consumerKey, std::string consumerSecret);
    // The account of a request signed for it, under m_lock; null (with the
    // reason kept) otherwise.
    Account* signedAccount(const CloudRecord& request, int64_t nowMs);
    CloudAnswer postStatus(Account& account, const std::string& status, CloudContext& context);
    CloudAnswer friendIds(const Account& account, const std::string& cursor) const;
    virtual CloudAnswer unauthorized() const;
    virtual CloudAnswer refused(int code, const std::string& message) const;

    const std::string m_name;
    const std::string m_prefix;
    const std::string m_statusPath;
    const std::string m_friendsPath;
    OAuthVerifier m_verifier;
    mutable std::mutex m_lock;
    std::map<std::string, Account> m_accounts;
    std::string m_lastRefusal;
    int64_t m_nextId = 1000;

private:
    CloudAnswer requestToken(const CloudRecord& request, CloudContext& context);
    CloudAnswer accessToken(const CloudRecord& request, CloudContext& context);

    bool m_reverseAuth = false;
    // Live request tokens and when they expire (ms of the cloud's clock).
    std::map<std::string, int64_t> m_requestTokens;
};

}  // namespace localcloud
