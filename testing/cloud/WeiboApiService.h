#pragma once

#include <string>

#include "testing/cloud/TwitterApiService.h"

namespace localcloud {

// The Weibo open API as the game's two Weibo services call it, under
// /weibo/. The system-account service's routes are the Twitter shapes,
// OAuth 1.0a signed for the build's Weibo consumer credentials:
//   POST /weibo/2/statuses/update.json                 form status -> {"id", "idstr", "text"}
//   GET  /weibo/2/friendships/friends/bilateral/ids.json ?cursor -> {"ids", "next_cursor"}
// The client package's routes want "Authorization: OAuth2 <token>" with an
// account's token (401 {"error", "error_code": 21332} otherwise):
//   POST /weibo/oauth2/authorize     form client_id, redirect_uri, scope ->
//                                    {"uid", "access_token", "expires_in"} of the login account
//   GET  /weibo/2/users/show.json    ?uid -> {"idstr", "name", "profile_url", "profile_image_url"}
//   POST /weibo/2/statuses/update.json            (also) form status -> {"idstr", ...}
//   POST /weibo/2/statuses/upload_url_text.json   form status, url (http or https) -> {"idstr", ...}
//   GET  /weibo/2/friendships/friends/ids.json    ?count -> {"ids", "next_cursor"}
//   GET  /weibo/2/friendships/friends/bilateral.json ?count -> {"users": [{"idstr", "name", "profile_url"}]}
//   POST /weibo/2/messages/invite.json            form uid, data (JSON text) -> {"id"},
//                                                 no uid: {"error", "error_code": 10016}
// Accounts are the Twitter service's (userId, screenName, friends, posts).
class WeiboApiService : public TwitterApiService {
public:
    WeiboApiService();
    void addRoutes(Router& router) override;
    // The account a login signs in as ("" the first).
    void setLoginToken(const std::string& token);
    // The lifetime the login gives its token, in seconds (0 or less: expired).
    void setTokenLifetime(int64_t seconds);
    // Invitations received: (sender user id, recipient, data).
    std::vector<std::vector<std::string>> invitations() const;

private:
    Account* bearer(const CloudRecord& request);
    CloudAnswer weiboError(int status, int code, const std::string& message) const;
    CloudAnswer unauthorized() const override;

    std::string m_loginToken;
    int64_t m_lifetime = 7 * 24 * 3600;
    std::vector<std::vector<std::string>> m_invitations;
};

}  // namespace localcloud
