#pragma once

#include <memory>
#include <set>
#include <string>

#include "engine/lang/Ptr.h"
#include "engine/lang/event/Event.h"
#include "engine/lang/event/Link.h"
#include "engine/lua/LuaObject.h"
#include "pemberlock/online/IQuilmCloudService.h"
#include "pemberlock/online/OnlineGame.h"

class CloudSync;
class QuilmAccount;
class QuilmCloudManager;
namespace qcs {
class IdentityLevel2;
}

// The scripts' "QuilmAccount": login, logout, account questions and the cloud
// save of the settings, over the account and the cloud sync it owns. The
// service "identityLevel2" of the manager. Offline (no cloud identity) it has
// neither: the questions answer no, a login fails at once (in the next
// frame) and the cloud save does not start.
class QuilmAccountService : public lua::LuaObject, public IQuilmCloudService {
public:
    // Posted after each successful login.
    static inline const lang::event::Event<void()> ACCOUNT_LOGIN_SUCCEEDED;

    QuilmAccountService(QuilmCloudManager* manager, OnlineGame* game);
    ~QuilmAccountService() override;

    void initialize() override {}
    bool requiresIdentity() override { return false; }
    void setActive(bool) override {}
    bool isBusy() override { return false; }
    std::string getName() override { return "identityLevel2"; }
    bool isAvailable() override { return m_account != nullptr; }

    qcs::IdentityLevel2* getIdentityLevel2();
    bool isBlacklisted() { return m_blacklisted; }
    QuilmAccount* getAccount() const { return m_account.get(); }
    CloudSync* getCloudSync() const { return m_cloudSync.get(); }

    // The Lua methods.
    std::string getServiceName() { return getName(); }
    bool isLoggedIn();
    bool hasNickname();
    bool isLoginInProgress();
    bool isCloudSyncInProgress();
    std::string getProfileId();
    std::string getAccountDetailsUrl();
    void login(bool useUI, bool signIn);
    void logout();
    void setCloudRequestTimeout(int milliseconds);
    bool loadCloudSettings();
    bool saveCloudSettings(std::string tableName);
    void connectToFacebook();
    void startConnectedToFacebookCheck();
    void setAccountParameter(std::string, std::string) {}
    bool shouldCloudOverwriteLocalSave() { return false; }

private:
    OnlineGame* m_game;
    QuilmCloudManager* m_manager;
    lang::Ptr<CloudSync> m_cloudSync;
    std::unique_ptr<QuilmAccount> m_account;
    std::set<lang::Ptr<lang::event::Link>> m_links;
    bool m_blacklisted = false;
    std::string m_serverUrl;
    std::shared_ptr<QuilmAccountService*> m_self;
};
