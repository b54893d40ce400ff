#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/lang/Ptr.h"
#include "engine/lang/event/Link.h"
#include "engine/lua/LuaTable.h"
#include "pemberlock/online/OnlineGame.h"

namespace qcs {
class HalvernIdentity;
struct HalvernSocialNetworkProfile;
namespace friends {
class HalvernFriends;
class HalvernFriendsStore;
}  // namespace friends
}  // namespace qcs

// The player's cloud account for the scripts: login and its outcome events,
// the profile table and the error names. Main thread only.
class QuilmAccount {
public:
    QuilmAccount(OnlineGame* game, qcs::HalvernIdentity* identity);
    ~QuilmAccount();
    QuilmAccount(const QuilmAccount&) = delete;
    QuilmAccount& operator=(const QuilmAccount&) = delete;

    // useUI opens the login screens (sign-in or registration by signIn);
    // without it the session login runs with no screens.
    void login(bool useUI, bool signIn);
    void logout();
    bool isLoggedIn();
    bool isGuest();
    bool hasNickname();
    bool isLoginInProgress() const { return m_loginInProgress; }
    std::string getProfileId();
    // The Facebook connection; answered by "EID_SOCIAL_" events.
    void connectToFacebook();
    void startConnectedToFacebookCheck();

    // The names of the three tables, with their fallbacks.
    std::string loginErrorName(int code) const;
    std::string isConnectedErrorName(int code) const;
    std::string connectErrorName(int code) const;

    void onLoginSuccess();
    void onLoginFailure(int code, const std::string& message);

private:
    lua::LuaTable profileTable(bool online);
    lua::LuaTable networkProfileTable(const qcs::HalvernSocialNetworkProfile& profile);
    void onFriendsStoreChanged();

    OnlineGame* m_game;
    bool m_loginInProgress = false;
    qcs::HalvernIdentity* m_identity;
    std::map<int, std::string> m_loginErrorNames;
    std::map<int, std::string> m_isConnectedErrorNames;
    std::map<int, std::string> m_connectErrorNames;
    std::shared_ptr<QuilmAccount*> m_self;
    // The friends store asks the cloud as soon as it is made: it is made at
    // the first login, which the scripts start once they have initialised
    // the cloud.
    lang::Ptr<lang::event::Link> m_firstLogin;
    std::unique_ptr<qcs::friends::HalvernFriends> m_friends;
    std::unique_ptr<qcs::friends::HalvernFriendsStore> m_friendsStore;
};
