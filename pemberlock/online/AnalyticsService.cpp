/*
 * Connects an analytics session, the scripts' event logging and remote notifications. The
 * constructor picks an identity and creates the session from it, but the session starts only once
 * initialize has set its flag. Script events take a separate path: logEvent turns its Lua
 * arguments into a string map and hands it to the process-wide log, with or without a session.
 * Notifications arrive through an event link, are reduced to a type and a text, and leave as a
 * script event.
 */
#include "pemberlock/online/AnalyticsService.h"

#include <map>

#include "cloud/analytics/SessionManager.h"
#include "cloud/identity/IdentityLevel2.h"
#include "engine/lang/Analytics.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/Events.h"
#include "engine/lua/LuaArgument.h"
#include "engine/util/JSON.h"
#include "pemberlock/online/QuilmAccountService.h"
#include "pemberlock/online/QuilmCloudManager.h"

namespace {

std::string stringArgument(lua::LuaState* state, int index) {
    return lua::LuaArgument<std::string>::make(lua::LuaArgument<std::string>::read(state, index));
}

}  // namespace

AnalyticsService::AnalyticsService(QuilmCloudManager* manager, OnlineGame* game)
    : lua::LuaObject(game->getScriptObject().getState()), m_game(game) {
    qcs::Identity* identity = nullptr;
    if (std::shared_ptr<QuilmAccountService> account = manager->getService<QuilmAccountService>().lock())
        identity = account->getIdentityLevel2();
    // The account's level 2 identity comes first, and the configuration's identity is used when
    // there is no account service or it has none. With neither, m_session stays null, which the
    // session methods test for.
    if (!identity) identity = manager->getCloudConfiguration()->getIdentity();
    if (identity) m_session = std::make_unique<qcs::analytics::SessionManager>(identity);

    m_links.insert(lang::event::listen(QuilmCloudManager::REMOTE_NOTIFICATION_RECEIVED,
                                       [this](std::string serviceId, std::string payload, bool appActive) {
                                           onRemoteNotificationReceived(serviceId, payload, appActive);
                                       }));
    registerLuaMethod("logEvent", this, &AnalyticsService::logEvent);
    getState()->getGlobals()->set("QuilmAnalytics", static_cast<const lua::LuaTable&>(*this));
}

AnalyticsService::~AnalyticsService() {
    // The handler captures this, so its link goes before the members are destroyed.
    m_links.clear();
    m_session.reset();
}

void AnalyticsService::initialize() {
    // The flag must be set before the call, since startSession does nothing without it.
    m_initialized = true;
    startSession();
}

void AnalyticsService::startSession() {
    if (m_initialized && m_session) m_session->startSession();
}

void AnalyticsService::endSession() {
    if (m_session) m_session->stopSession();
}

bool AnalyticsService::isSessionRunning() const {
    return m_session && m_session->isStarted();
}

int AnalyticsService::logEvent(lua::LuaState* state) {
    const int count = state->getTop();
    const std::string name = stringArgument(state, 1);
    std::map<std::string, std::string> parameters;
    // The argument count and types choose the form. ("a", "b") logs event a with key b and an
    // empty value, ("a", "k", "v") logs it with k set to v, and a form that matches no branch,
    // such as a number as the second of two arguments, logs the name with no parameters.
    if (count == 2 && state->getType(2) == LUA_TSTRING) {
        parameters[stringArgument(state, 2)] = "";
    } else if (count == 2 && state->isTable(2)) {
        lua_State* L = state->getInterpreter();
        lua::LuaStackGuard guard(L);
        // The nil key makes lua_next start at the first entry. Index 2 is absolute, so it still
        // means the table while keys and values are pushed above it.
        lua_pushnil(L);
        while (lua_next(L, 2) != 0) {
            // Only string keys with string values; lua_tolstring would turn
            // a number key into a string and break the walk.
            if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TSTRING) {
                size_t keyLength = 0, valueLength = 0;
                const char* key = lua_tolstring(L, -2, &keyLength);
                const char* value = lua_tolstring(L, -1, &valueLength);
                // Copying by length keeps any zero bytes inside the Lua strings.
                parameters[std::string(key, keyLength)] = std::string(value, valueLength);
            }
            // Only the value is popped; lua_next needs the key on top to find the next entry.
            lua_pop(L, 1);
        }
    } else if (count == 3) {
        const std::string key = stringArgument(state, 2);
        parameters[key] = stringArgument(state, 3);
    }
    lang::analytics::log(name, parameters);
    return 0;
}

void AnalyticsService::onRemoteNotificationReceived(const std::string& serviceId, const std::string& payload, bool) {
    // The payload may carry what the sender put in it: only the service id
    // goes to the log.
    lang::log::write("", __FILE__, "onRemoteNotificationReceived", __LINE__, lang::log::LEVEL_DEBUG,
                     "Remote notification for analytics, service %s", serviceId.c_str());
    std::string type;
    std::string text;
    try {
        util::JSON document;
        document.parse(payload);
        if (document.isObject() && document.hasObject("service")) {
            const util::JSON& service = document.get("service");
            // Service id "push" with channel "news" gives the type "push_news". A service object
            // without a channel leaves the type empty, and the event is still sent.
            if (service.hasKey("channel")) type = serviceId + "_" + service.getString("channel");
        } else {
            type = serviceId + "_(No 'service' object attached)";
        }
        if (document.isObject() && document.hasObject("gcm") && document.get("gcm").hasKey("alert"))
            text = document.get("gcm").getString("alert");
        // Read after "gcm", so the "aps" alert wins when a payload has both.
        if (document.isObject() && document.hasObject("aps") && document.get("aps").hasKey("alert"))
            text = document.get("aps").getString("alert");
    } catch (const lang::Exception&) {
        lang::log::write("", __FILE__, "onRemoteNotificationReceived", __LINE__, lang::log::LEVEL_WARNING,
                         "Can't parse the JSON payload of a remote notification for analytics");
        return;
    }
    lua::LuaTable details(getState());
    details.set("type", type);
    details.set("textString", text);
    m_game->notifyEventManager("EID_ANALYTICS_PUSH_NOTIFICATION_WORKED", details);
}
