/*
 * Turns what happens to the player's cloud identity into script events: logins, changes of the
 * friends list and the Facebook connection. A request goes to the identity or the friends object
 * with a pair of callbacks, and the one that runs builds a Lua table and hands it to
 * notifyEventManager. The callbacks reach the account through a weak reference to m_self. The
 * friends object exists from construction on, its store from the first login. Numeric error codes
 * become names through three tables filled in the constructor.
 */
#include "pemberlock/online/QuilmAccount.h"

#include "cloud/core/DeviceId.h"
#include "cloud/core/HttpClient.h"
#include "cloud/identity/HalvernFriends.h"
#include "cloud/identity/HalvernFriendsStore.h"
#include "cloud/identity/HalvernIdentity.h"
#include "cloud/social/HalvernSocialManager.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/Events.h"
#include "engine/lang/event/Queue.h"
#include "pemberlock/online/QuilmAccountService.h"
#include "pemberlock/online/QuilmCloudManager.h"

namespace {

// The account links the Facebook network that the player signs in to on
// this device: it must be one of the social manager's services.
void offerFacebook() {
    // The list starts as a copy of the services already configured and gains Facebook only when it
    // is missing, so repeated calls change nothing and configure is handed the full list rather
    // than Facebook alone.
    social::HalvernSocialManager* social = social::HalvernSocialManager::getInstance();
    std::vector<social::SocialService> services = social->services();
    for (const auto s : services)
        if (s == social::FACEBOOK) return;
    services.push_back(social::FACEBOOK);
    social->configure(services);
}

// A code without an entry gives the fallback, so the scripts get some name for any number: in the
// login table 1 gives "ERROR_USER_CANCELLED_LOGIN" and 9 gives "ACCOUNT_ERROR_UNKNOWN".
std::string nameOf(const std::map<int, std::string>& names, int code, const char* fallback) {
    const auto name = names.find(code);
    return name == names.end() ? std::string(fallback) : name->second;
}

}  // namespace

// m_self owns a pointer to this object, not the object itself. Callbacks keep weak references to
// it, and their lock fails once the account's members are gone.
QuilmAccount::QuilmAccount(OnlineGame* game, qcs::HalvernIdentity* identity)
    : m_game(game), m_identity(identity), m_self(std::make_shared<QuilmAccount*>(this)) {
    m_loginErrorNames = {{1, "ERROR_USER_CANCELLED_LOGIN"},
                         {2, "ERROR_ACCOUNT_INVALID"},
                         {3, "ERROR_ACCOUNT_NOT_CONFIRMED"},
                         {4, "ERROR_INVALID_CLIENT"},
                         {5, "ERROR_OTHER"}};
    m_isConnectedErrorNames = {{1, "IS_CONNECTED_ERROR_NOT_SUPPORTED"},
                               {2, "IS_CONNECTED_ERROR_NO_PROFILE"},
                               {3, "IS_CONNECTED_ERROR_NOT_LOGGED_IN"},
                               {4, "IS_CONNECTED_ERROR_UID_NOT_MATCHED"}};
    m_connectErrorNames = {{1, "CONNECT_ERROR_NOT_SUPPORTED"},
                           {2, "CONNECT_ERROR_ALREADY_CONNECTING"},
                           {3, "CONNECT_ERROR_FAILED"}};
    lua::LuaObject& scripts = m_game->getScriptObject();
    scripts.set("g_quilm_account_available", true);
    scripts.set("CloudSdkUniqueDeviceIdentifier", qcs::getDeviceId());
    // The network list starts empty; offerFacebook sees to the Facebook service just before a
    // check or a connection.
    m_friends = std::make_unique<qcs::friends::HalvernFriends>(m_identity, std::vector<qcs::SocialNetwork>{});
    std::weak_ptr<QuilmAccount*> self = m_self;
    m_firstLogin = lang::event::listen(qcs::HalvernIdentity::LOGGED_IN, [this, self] {
        // Later logins find the store in place and keep it, so it is made once per account.
        if (!self.lock() || m_friendsStore) return;
        m_friendsStore = std::make_unique<qcs::friends::HalvernFriendsStore>(m_friends.get(), [self] {
            if (auto alive = self.lock()) (*alive)->onFriendsStoreChanged();
        });
    });
}

QuilmAccount::~QuilmAccount() {
    // The listener is let go before the friends object and the store it works with.
    m_firstLogin = nullptr;
    // The store reads the facade: it goes first.
    m_friendsStore.reset();
    m_friends.reset();
}

// A change reported while the store is still under construction finds m_friendsStore empty,
// because make_unique has not returned yet; it is passed on as 0 friends.
void QuilmAccount::onFriendsStoreChanged() {
    // The scripts show how many friends the player has.
    const size_t friends = m_friendsStore ? m_friendsStore->getFriends().size() : 0;
    lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_INFO, "account friends: %zu", friends);
    lua::LuaTable details(m_game->getScriptObject().getState());
    details.set("count", static_cast<double>(friends));
    m_game->notifyEventManager("EID_FRIENDS_CHANGED", details);
}

std::string QuilmAccount::loginErrorName(int code) const {
    return nameOf(m_loginErrorNames, code, "ACCOUNT_ERROR_UNKNOWN");
}
std::string QuilmAccount::isConnectedErrorName(int code) const {
    return nameOf(m_isConnectedErrorNames, code, "SOCIAL_ISCONNECTED_ERROR_UNKNOWN");
}
std::string QuilmAccount::connectErrorName(int code) const {
    return nameOf(m_connectErrorNames, code, "SOCIAL_CONNECT_ERROR_UNKNOWN");
}

// The flag goes up before the identity is asked, so an outcome delivered within the call still
// leaves it down at the end. signIn matters only with useUI.
void QuilmAccount::login(bool useUI, bool signIn) {
    m_loginInProgress = true;
    // This overwrites a default that setCloudRequestTimeout may have put on the same shared
    // client; a limit wanted afterwards has to be set again after the login call.
    qcs::HttpClient::instance()->setDefaultTimeout(-1);
    // No callback captures the bare this: an answer that comes after the account is destroyed is
    // dropped without an event.
    std::weak_ptr<QuilmAccount*> self = m_self;
    auto succeeded = [self] {
        if (auto alive = self.lock()) (*alive)->onLoginSuccess();
    };
    auto failed = [self](int code, const std::string& message) {
        if (auto alive = self.lock()) (*alive)->onLoginFailure(code, message);
    };
    if (useUI) {
        m_identity->loginWithUI(signIn ? qcs::HalvernIdentity::SIGN_IN : qcs::HalvernIdentity::REGISTRATION,
                                succeeded, failed);
        return;
    }
    m_identity->login(qcs::HalvernIdentity::SESSION, succeeded, failed);
}

void QuilmAccount::logout() {
    m_identity->logout();
}

// Type 1 counts as logged in and type 0 as guest. With any other type both questions answer false,
// so neither can stand for the negation of the other.
bool QuilmAccount::isLoggedIn() {
    return m_identity->getAccountType() == 1;
}

bool QuilmAccount::isGuest() {
    return m_identity->getAccountType() == 0;
}

bool QuilmAccount::hasNickname() {
    return !m_identity->getNickName().empty();
}

std::string QuilmAccount::getProfileId() {
    return m_identity->getUserProfile().getAccountId();
}

// The fields come from one copy of the profile, so id, names and guest flag belong together.
// online is the caller's word: true after a successful login, false after a failed one.
lua::LuaTable QuilmAccount::profileTable(bool online) {
    const qcs::UserProfile profile = m_identity->getUserProfile();
    lua::LuaTable table(m_game->getScriptObject().getState());
    table.set("id", profile.getAccountId());
    table.set("email", profile.getPersonalAttribute("email"));
    // The profile spells the attribute "nickName", the scripts' table "nickname".
    table.set("nickname", profile.getPersonalAttribute("nickName"));
    table.set("isGuest", qcs::HalvernIdentity::accountTypeOf(profile) == 0);
    table.set("online", online);
    return table;
}

// The flag is cleared first, so a script that reacts to the event sees no login in progress and
// can start another. The scripts' event comes last, after the two native events have been posted.
void QuilmAccount::onLoginSuccess() {
    m_loginInProgress = false;
    lua::LuaTable details(m_game->getScriptObject().getState());
    details.set("profile", profileTable(true));
    const bool guest = isGuest();
    details.set("isGuest", guest);
    // Age and gender are posted for accounts that are not guests; the ads service listens and adds
    // them to its customer parameters.
    if (!guest) {
        const qcs::UserProfile profile = m_identity->getUserProfile();
        lang::event::post(QuilmCloudManager::ACCOUNT_AGE_GENDER_RECEIVED, profile.getPersonalAttribute("age"),
                          profile.getPersonalAttribute("gender"));
    }
    lang::event::post(QuilmAccountService::ACCOUNT_LOGIN_SUCCEEDED);
    m_game->notifyEventManager("EID_QUILM_ID_LOGIN_SUCCESS", details);
}

// A failure carries a profile as well, the one the identity holds at that moment. Code 2, for
// instance, gives errorCode 2, error "ERROR_ACCOUNT_INVALID" and a profile whose online is false.
void QuilmAccount::onLoginFailure(int code, const std::string& message) {
    m_loginInProgress = false;
    lua::LuaTable details(m_game->getScriptObject().getState());
    details.set("errorCode", static_cast<float>(code));
    details.set("error", loginErrorName(code));
    details.set("message", message);
    details.set("profile", profileTable(false));
    details.set("isGuest", isGuest());
    m_game->notifyEventManager("EID_QUILM_ID_LOGIN_FAILURE", details);
}

lua::LuaTable QuilmAccount::networkProfileTable(const qcs::HalvernSocialNetworkProfile& profile) {
    lua::LuaTable table(m_game->getScriptObject().getState());
    table.set("name", profile.name);
    table.set("uid", profile.uid);
    return table;
}

// Both outcomes arrive as the same event, told apart by its success field. Of the two profiles the
// first callback receives, the scripts get the first.
void QuilmAccount::startConnectedToFacebookCheck() {
    offerFacebook();
    std::weak_ptr<QuilmAccount*> self = m_self;
    m_friends->isConnected(
        qcs::SOCIAL_NETWORK_FACEBOOK,
        [self](qcs::SocialNetwork, const qcs::HalvernSocialNetworkProfile& account,
               const qcs::HalvernSocialNetworkProfile&) {
            auto alive = self.lock();
            if (!alive) return;
            QuilmAccount& a = **alive;
            lua::LuaTable details(a.m_game->getScriptObject().getState());
            details.set("facebookProfile", a.networkProfileTable(account));
            details.set("success", true);
            a.m_game->notifyEventManager("EID_SOCIAL_ISCONNECTED_DONE", details);
        },
        [self](qcs::SocialNetwork, const qcs::HalvernSocialNetworkProfile&, const qcs::HalvernSocialNetworkProfile&,
               qcs::friends::IsConnectedError error) {
            auto alive = self.lock();
            if (!alive) return;
            QuilmAccount& a = **alive;
            lua::LuaTable details(a.m_game->getScriptObject().getState());
            // The enum's number is the key into m_isConnectedErrorNames, so the two must stay in
            // step.
            details.set("error", a.isConnectedErrorName(static_cast<int>(error)));
            details.set("success", false);
            a.m_game->notifyEventManager("EID_SOCIAL_ISCONNECTED_DONE", details);
        });
}

// Unlike the check, the outcome shows in the event's name: one event for success, another for
// failure, and no success field.
void QuilmAccount::connectToFacebook() {
    offerFacebook();
    std::weak_ptr<QuilmAccount*> self = m_self;
    m_friends->connect(
        qcs::SOCIAL_NETWORK_FACEBOOK,
        [self](qcs::SocialNetwork, const qcs::HalvernSocialNetworkProfile& profile) {
            auto alive = self.lock();
            if (!alive) return;
            QuilmAccount& a = **alive;
            lua::LuaTable details(a.m_game->getScriptObject().getState());
            details.set("facebookProfile", a.networkProfileTable(profile));
            a.m_game->notifyEventManager("EID_SOCIAL_CONNECT_SUCCESS", details);
        },
        [self](qcs::SocialNetwork, qcs::friends::ConnectError error) {
            auto alive = self.lock();
            if (!alive) return;
            QuilmAccount& a = **alive;
            lua::LuaTable details(a.m_game->getScriptObject().getState());
            details.set("error", a.connectErrorName(static_cast<int>(error)));
            a.m_game->notifyEventManager("EID_SOCIAL_CONNECT_FAILURE", details);
        });
}
