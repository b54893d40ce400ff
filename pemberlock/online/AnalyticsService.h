#pragma once

#include <memory>
#include <set>
#include <string>

#include "engine/lang/Ptr.h"
#include "engine/lang/event/Link.h"
#include "engine/lua/LuaObject.h"
#include "pemberlock/online/IQuilmCloudService.h"
#include "pemberlock/online/OnlineGame.h"

class QuilmCloudManager;
namespace qcs::analytics {
class SessionManager;
}

// The cloud's analytics session ("collector") and the scripts' object
// "QuilmAnalytics" with its one method "logEvent". While the session runs
// every analytics event of the process goes to the collector; the game
// starts and ends it with its activation, but nothing is sent before the
// scripts initialise the cloud. A remote notification is reported to the
// scripts as "EID_ANALYTICS_PUSH_NOTIFICATION_WORKED". Main thread only.
//
// Offline (no identity) there is no session: "logEvent" still hands its
// events to the process's analytics listeners.
class AnalyticsService : public IQuilmCloudService, public lua::LuaObject {
public:
    AnalyticsService(QuilmCloudManager* manager, OnlineGame* game);
    ~AnalyticsService() override;

    // Starts the session.
    void initialize() override;
    bool requiresIdentity() override { return true; }
    void setActive(bool) override {}
    bool isBusy() override { return false; }
    std::string getName() override { return "collector"; }
    bool isAvailable() override { return m_session != nullptr; }

    // The game's activation; both do nothing before initialize, and starting
    // a running session or stopping a stopped one does nothing.
    void startSession();
    void endSession();
    bool isSessionRunning() const;

    // "logEvent"(name [, text | table | key, value]).
    int logEvent(lua::LuaState* state);
    // A push payload (JSON text) received for the service id: the script
    // event with its type and alert text; a payload that does not read is
    // logged and dropped.
    void onRemoteNotificationReceived(const std::string& serviceId, const std::string& payload, bool appActive);

private:
    OnlineGame* m_game;
    std::unique_ptr<qcs::analytics::SessionManager> m_session;
    std::set<lang::Ptr<lang::event::Link>> m_links;
    bool m_initialized = false;
};
