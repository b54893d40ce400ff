/*
 * Keeps a server time that runs on from the last successful fetch by monotonic seconds, and offers
 * it to scripts as date tables. A request goes through synchronizeServerTime, which joins one
 * already pending, waits for goOnline, or starts a detached worker. The worker never touches the
 * object: its result is queued back to onStatus, which stores the time, clears the pending flags
 * and answers the waiting callbacks. From a request until a good answer the status is
 * STATUS_ERROR, and the time reads as 0 or an empty table.
 */
#include "pemberlock/online/ServerTime.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include "cloud/core/Identity.h"
#include "cloud/core/ServerTimeQuery.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/Queue.h"

namespace {

std::mutex g_clockMutex;
std::function<int64_t()> g_clock;

}  // namespace

void ServerTime::setDeviceClock(std::function<int64_t()> clock) {
    std::lock_guard<std::mutex> lock(g_clockMutex);
    g_clock = std::move(clock);
}

// A clock that was set runs with g_clockMutex held, so it must not call setDeviceClock or
// deviceTime itself: the mutex is not recursive.
int64_t ServerTime::deviceTime() {
    {
        std::lock_guard<std::mutex> lock(g_clockMutex);
        if (g_clock) return g_clock();
    }
    return static_cast<int64_t>(std::time(nullptr));
}

int64_t ServerTime::monotonicTime() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// With m_serverTime 1000 taken at monotonic second 50, a call at second 80 gives 1000 + (80 - 50)
// = 1030.
int64_t ServerTime::serverTimeNow() const {
    return m_status == STATUS_OK ? m_serverTime + (monotonicTime() - m_monotonicAtSync) : 0;
}

// m_self must exist before the first synchronisation, whose queued task may take a weak copy of
// it. It dies with the object, so a task that runs later finds nothing to lock and does nothing.
ServerTime::ServerTime(lua::LuaState* state, qcs::Identity* identity)
    : lua::LuaObject(state), m_identity(identity), m_self(std::make_shared<ServerTime*>(this)) {
    synchronizeServerTime();
    registerMethod("getServerTimeInUTC", this, &ServerTime::getServerTimeInUTC);
    registerMethod("getServerTimeInLocalTimeZone", this, &ServerTime::getServerTimeInLocalTimeZone);
    registerLuaMethod("synchronizeServerTime", this, &ServerTime::synchronizeFromScript);
    registerMethod("getStatus", this, &ServerTime::getStatus);
    state->getGlobals()->set("ServerTime", static_cast<const lua::LuaTable&>(*this));
}

ServerTime::~ServerTime() = default;

void ServerTime::synchronizeServerTime() {
    ++m_requests;
    m_status = STATUS_ERROR;
    // The pending result will answer this request too; a second fetch would break the rule of one
    // at a time.
    if (m_fetching || m_waiting) return;
    if (!m_identity) {
        // No cloud: the synchronisation fails, heard in the next frame.
        m_waiting = true;
        std::weak_ptr<ServerTime*> self = m_self;
        lang::event::enqueue(0.0f, [self] {
            if (auto alive = self.lock()) (*alive)->onStatus(STATUS_ERROR, 0);
        });
        return;
    }
    if (!m_online) {
        m_waiting = true;
        return;
    }
    startFetch();
}

void ServerTime::synchronizeServerTime(const lua::LuaFunction& callback) {
    m_callbacks.push_back(callback);
    synchronizeServerTime();
}

void ServerTime::goOnline() {
    m_online = true;
    // Without an identity, m_waiting stands for the failure already queued, which onStatus will
    // clear. Only a request held back for the network is started here.
    if (m_waiting && m_identity) {
        m_waiting = false;
        startFetch();
    }
}

void ServerTime::startFetch() {
    m_fetching = true;
    ++m_fetches;
    const lang::Ptr<qcs::Identity> identity(m_identity);
    std::weak_ptr<ServerTime*> self = m_self;
    auto post = [self, identity](EServerTimeStatus status, int64_t time) {
        // The identity's reference goes back with the result, released on the main thread.
        lang::event::enqueue(0.0f, [self, identity, status, time] {
            if (auto alive = self.lock()) (*alive)->onStatus(status, time);
        });
    };
    try {
        std::thread([identity, post] {
            try {
                const int64_t time = qcs::ServerTimeQuery(identity.get()).fetch();
                // 0 is the query's "no readable time": not a time to trust.
                post(time > 0 ? STATUS_OK : STATUS_ERROR, time);
            } catch (const std::exception& e) {
                lang::log::write("", __FILE__, "fetch", __LINE__, lang::log::LEVEL_WARNING,
                                 "Server time not fetched: %s", e.what());
                // Each failure path must post a result: otherwise m_fetching would stay true, and
                // later requests would return early and never be answered.
                post(STATUS_ERROR, 0);
            }
        }).detach();
    } catch (const std::exception&) {
        post(STATUS_ERROR, 0);
    }
}

void ServerTime::onStatus(EServerTimeStatus status, int64_t time) {
    if (status == STATUS_OK) {
        m_serverTime = time;
        // Positive when the device runs ahead: device 1100 and server 1000 give 100.
        m_clockOffset = deviceTime() - time;
        m_monotonicAtSync = monotonicTime();
    }
    m_status = status;
    // The flags are cleared and the callbacks swapped out before the first call, so a callback may
    // ask for a new synchronisation: it starts afresh, and its callback joins the next list, not
    // the one being walked.
    m_fetching = false;
    m_waiting = false;
    std::vector<lua::LuaFunction> callbacks;
    callbacks.swap(m_callbacks);
    lua::LuaState* state = getState();
    lua_State* L = state->getInterpreter();
    for (const lua::LuaFunction& callback : callbacks) {
        lua::LuaStackGuard guard(L);
        // The answer comes in a later frame: a script error is logged and
        // the other callbacks still hear it.
        try {
            callback.push();
            lua_pushboolean(L, status == STATUS_OK ? 1 : 0);
            state->call(1, 0);
        } catch (const std::exception& e) {
            lang::log::write("", __FILE__, "onStatus", __LINE__, lang::log::LEVEL_ERROR,
                             "ServerTime: the server time's callback failed: %s", e.what());
        }
    }
}

lua::LuaTable ServerTime::serverTimeTable(bool local) {
    lua::LuaTable table(getState());
    if (m_status != STATUS_OK) return table;
    const std::time_t t = static_cast<std::time_t>(serverTimeNow());
    std::tm fields{};
    if (!(local ? localtime_r(&t, &fields) : gmtime_r(&t, &fields))) return table;
    // The C library counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 become
    // year 2024, month 1.
    table.set("year", static_cast<float>(fields.tm_year + 1900));
    table.set("month", static_cast<float>(fields.tm_mon + 1));
    table.set("day", static_cast<float>(fields.tm_mday));
    table.set("hour", static_cast<float>(fields.tm_hour));
    table.set("minutes", static_cast<float>(fields.tm_min));
    table.set("seconds", static_cast<float>(fields.tm_sec));
    return table;
}

lua::LuaTable ServerTime::getServerTimeInUTC() {
    return serverTimeTable(false);
}

lua::LuaTable ServerTime::getServerTimeInLocalTimeZone() {
    return serverTimeTable(true);
}

int ServerTime::synchronizeFromScript(lua::LuaState* state) {
    m_status = STATUS_ERROR;
    // Only a call with exactly one argument hands in a callback. The 0 returned at the end is the
    // number of results for Lua.
    if (state->getTop() == 1) {
        state->checkType(1, LUA_TFUNCTION);
        lua::LuaFunction callback;
        state->toFunction(1, callback);
        synchronizeServerTime(callback);
    } else {
        synchronizeServerTime();
    }
    return 0;
}

std::string ServerTime::getStatus() {
    return m_status == STATUS_OK ? "STATUS_OK" : "STATUS_ERROR";
}
