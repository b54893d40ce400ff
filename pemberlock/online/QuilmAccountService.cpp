/*
 * Publishes the account functions to the scripts as the global "QuilmAccount" and passes their
 * calls on to the account and the cloud sync. The constructor decides between online and offline:
 * both objects are made if the configuration has a Halvern identity, otherwise neither is. The
 * forwarding methods therefore test their object first and fall back to false, an empty string or
 * no action. Login is the exception, as it still sends a failure event so that waiting scripts get
 * an answer.
 */
#include "pemberlock/online/QuilmAccountService.h"

#include "cloud/core/HttpClient.h"
#include "cloud/identity/HalvernIdentity.h"
#include "engine/lang/event/Events.h"
#include "engine/lang/event/Queue.h"
#include "pemberlock/online/CloudSync.h"
#include "pemberlock/online/QuilmAccount.h"
#include "pemberlock/online/QuilmCloudManager.h"

QuilmAccountService::QuilmAccountService(QuilmCloudManager* manager, OnlineGame* game)
    : lua::LuaObject(game->getScriptObject().getState()),
      m_game(game),
      m_manager(manager),
      m_self(std::make_shared<QuilmAccountService*>(this)) {
    registerMethod("native_getServiceName", this, &QuilmAccountService::getServiceName);
    registerMethod("native_isLoggedIn", this, &QuilmAccountService::isLoggedIn);
    registerMethod("native_hasNickname", this, &QuilmAccountService::hasNickname);
    registerMethod("native_isLoginInProgress", this, &QuilmAccountService::isLoginInProgress);
    registerMethod("native_isCloudSyncInProgress", this, &QuilmAccountService::isCloudSyncInProgress);
    registerMethod("native_getProfileID", this, &QuilmAccountService::getProfileId);
    registerMethod("native_getAccountDetailsUrl", this, &QuilmAccountService::getAccountDetailsUrl);
    registerMethod("native_login", this, &QuilmAccountService::login);
    registerMethod("native_logout", this, &QuilmAccountService::logout);
    registerMethod("native_setCloudRequestTimeout", this, &QuilmAccountService::setCloudRequestTimeout);
    registerMethod("native_loadCloudSettings", this, &QuilmAccountService::loadCloudSettings);
    registerMethod("native_saveCloudSettings", this, &QuilmAccountService::saveCloudSettings);
    registerMethod("native_connectToFacebook", this, &QuilmAccountService::connectToFacebook);
    registerMethod("native_startConnectedToFacebookCheck", this,
                   &QuilmAccountService::startConnectedToFacebookCheck);
    registerMethod("setAccountParameter", this, &QuilmAccountService::setAccountParameter);
    registerMethod("shouldCloudOverwriteLocalSave", this, &QuilmAccountService::shouldCloudOverwriteLocalSave);
    registerMethod("isBlacklisted", this, &QuilmAccountService::isBlacklisted);
    getState()->getGlobals()->set("QuilmAccount", static_cast<const lua::LuaTable&>(*this));

    // Nothing lowers the flag again, so after one such event isBlacklisted stays true for the life
    // of the service. Listening starts before the account and the sync are made, so an event
    // posted while they are built is noticed.
    m_links.insert(lang::event::listen(QuilmCloudManager::ACCOUNT_BLACKLISTED, [this] { m_blacklisted = true; }));

    // The manager must already have its configuration when it makes this service, as the server
    // address and the identity are read here once.
    const std::shared_ptr<CloudConfiguration> configuration = manager->getCloudConfiguration();
    m_serverUrl = configuration->getServerUrl();
    if (qcs::HalvernIdentity* identity = configuration->getHalvernIdentity()) {
        m_account = std::make_unique<QuilmAccount>(game, identity);
        m_cloudSync = new CloudSync(game, identity);
    }
}

QuilmAccountService::~QuilmAccountService() {
    m_cloudSync = nullptr;
    m_account.reset();
    m_links.clear();
}

// m_account exists only if the constructor found an identity, so this test also covers the
// identity used on the next line.
qcs::IdentityLevel2* QuilmAccountService::getIdentityLevel2() {
    if (!m_account) return nullptr;
    return m_manager->getCloudConfiguration()->getHalvernIdentity()->getIdentityLevel2();
}

bool QuilmAccountService::isLoggedIn() {
    return m_account && m_account->isLoggedIn();
}

bool QuilmAccountService::hasNickname() {
    return m_account && m_account->hasNickname();
}

bool QuilmAccountService::isLoginInProgress() {
    return m_account && m_account->isLoginInProgress();
}

bool QuilmAccountService::isCloudSyncInProgress() {
    return m_cloudSync && m_cloudSync->isInProgress();
}

std::string QuilmAccountService::getProfileId() {
    return m_account ? m_account->getProfileId() : std::string();
}

// Depends on the server address alone, not on an account, so it can give an address offline too.
std::string QuilmAccountService::getAccountDetailsUrl() {
    // The account pages of the cloud the game talks to.
    return m_serverUrl.empty() ? std::string() : m_serverUrl + "/account/details";
}

void QuilmAccountService::login(bool useUI, bool signIn) {
    if (m_account) {
        m_account->login(useUI, signIn);
        return;
    }
    // Offline: the same failure event as any failed login, a frame later.
    qcs::HttpClient::instance()->setDefaultTimeout(-1);
    // The answer is queued, so the scripts get it after native_login has returned, and the weak
    // reference drops it if the service is destroyed before then.
    std::weak_ptr<QuilmAccountService*> self = m_self;
    lang::event::enqueue(0.0f, [self] {
        auto alive = self.lock();
        if (!alive) return;
        OnlineGame* game = (*alive)->m_game;
        lua::LuaState* state = game->getScriptObject().getState();
        // Without a QuilmAccount there is no profileTable to call, so the same five fields are
        // filled by hand. A field added there or in onLoginFailure is needed here as well, or
        // offline failures reach the scripts with a different shape.
        lua::LuaTable profile(state);
        profile.set("id", "");
        profile.set("email", "");
        profile.set("nickname", "");
        profile.set("isGuest", false);
        profile.set("online", false);
        lua::LuaTable details(state);
        // The code and name are the pair that the account's login table holds for 5.
        details.set("errorCode", 5.0f);
        details.set("error", "ERROR_OTHER");
        details.set("message", "The cloud is not available");
        details.set("profile", profile);
        details.set("isGuest", false);
        game->notifyEventManager("EID_QUILM_ID_LOGIN_FAILURE", details);
    });
}

void QuilmAccountService::logout() {
    if (m_account) m_account->logout();
}

// Works without an account too, since the setting belongs to the shared HTTP client.
void QuilmAccountService::setCloudRequestTimeout(int milliseconds) {
    qcs::HttpClient::instance()->setDefaultTimeout(milliseconds);
}

// Offline, loading and saving both answer false and no sync begins.
bool QuilmAccountService::loadCloudSettings() {
    return m_cloudSync ? m_cloudSync->loadSettings() : false;
}

bool QuilmAccountService::saveCloudSettings(std::string tableName) {
    return m_cloudSync ? m_cloudSync->saveSettings(tableName) : false;
}

void QuilmAccountService::connectToFacebook() {
    if (m_account) m_account->connectToFacebook();
}

void QuilmAccountService::startConnectedToFacebookCheck() {
    if (m_account) m_account->startConnectedToFacebookCheck();
}
