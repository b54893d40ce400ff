#include "pemberlock/online/QuilmAccount.h"

#include "cloud/core/DeviceId.h"
#include "cloud/core/HttpClient.h"
#include "cloud/identity/HalvernIdentity.h"
#include "engine/lang/event/Events.h"
#include "engine/lang/event/Queue.h"
#include "pemberlock/online/QuilmAccountService.h"
#include "pemberlock/online/QuilmCloudManager.h"

namespace {

std::string nameOf(const std::map<int, std::string>& names, int code, const char* fallback) {
    const auto name = names.find(code);
    return name == names.end() ? std::string(fallback) : name->second;
}

}  // namespace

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
}

QuilmAccount::~QuilmAccount() = default;

std::string QuilmAccount::loginErrorName(int code) const {
    return nameOf(m_loginErrorNames, code, "ACCOUNT_ERROR_UNKNOWN");
}
std::string QuilmAccount::isConnectedErrorName(int code) const {
    return nameOf(m_isConnectedErrorNames, code, "SOCIAL_ISCONNECTED_ERROR_UNKNOWN");
}
std::string QuilmAccount::connectErrorName(int code) const {
    return nameOf(m_connectErrorNames, code, "SOCIAL_CONNECT_ERROR_UNKNOWN");
}

void QuilmAccount::later(std::function<void(QuilmAccount&)> fn) {
    std::weak_ptr<QuilmAccount*> self = m_self;
    lang::event::enqueue(0.0f, [self, fn] {
        if (auto alive = self.lock()) fn(**alive);
    });
}

void QuilmAccount::login(bool useUI, bool) {
    m_loginInProgress = true;
    qcs::HttpClient::instance()->setDefaultTimeout(-1);
    if (useUI) {
        // This build has no login screens: the login ends as failed, and
        // the scripts hear it as they hear any other.
        later([](QuilmAccount& a) { a.onLoginFailure(qcs::HalvernIdentity::OTHER_FAILURE, "Login screens are not available"); });
        return;
    }
    std::weak_ptr<QuilmAccount*> self = m_self;
    m_identity->login(
        qcs::HalvernIdentity::SESSION,
        [self] {
            if (auto alive = self.lock()) (*alive)->onLoginSuccess();
        },
        [self](int code, const std::string& message) {
            if (auto alive = self.lock()) (*alive)->onLoginFailure(code, message);
        });
}

void QuilmAccount::logout() {
    m_identity->logout();
}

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

lua::LuaTable QuilmAccount::profileTable(bool online) {
    const qcs::UserProfile profile = m_identity->getUserProfile();
    lua::LuaTable table(m_game->getScriptObject().getState());
    table.set("id", profile.getAccountId());
    table.set("email", profile.getPersonalAttribute("email"));
    table.set("nickname", profile.getPersonalAttribute("nickName"));
    table.set("isGuest", qcs::HalvernIdentity::accountTypeOf(profile) == 0);
    table.set("online", online);
    return table;
}

void QuilmAccount::onLoginSuccess() {
    m_loginInProgress = false;
    lua::LuaTable details(m_game->getScriptObject().getState());
    details.set("profile", profileTable(true));
    const bool guest = isGuest();
    details.set("isGuest", guest);
    if (!guest) {
        const qcs::UserProfile profile = m_identity->getUserProfile();
        lang::event::post(QuilmCloudManager::ACCOUNT_AGE_GENDER_RECEIVED, profile.getPersonalAttribute("age"),
                          profile.getPersonalAttribute("gender"));
    }
    lang::event::post(QuilmAccountService::ACCOUNT_LOGIN_SUCCEEDED);
    m_game->notifyEventManager("EID_QUILM_ID_LOGIN_SUCCESS", details);
}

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

void QuilmAccount::startConnectedToFacebookCheck() {
    // No social network client in this build: the check ends as not supported.
    later([](QuilmAccount& a) {
        lua::LuaTable details(a.m_game->getScriptObject().getState());
        details.set("error", a.isConnectedErrorName(1));
        details.set("success", false);
        a.m_game->notifyEventManager("EID_SOCIAL_ISCONNECTED_DONE", details);
    });
}

void QuilmAccount::connectToFacebook() {
    later([](QuilmAccount& a) {
        lua::LuaTable details(a.m_game->getScriptObject().getState());
        details.set("error", a.connectErrorName(1));
        a.m_game->notifyEventManager("EID_SOCIAL_CONNECT_FAILURE", details);
    });
}
