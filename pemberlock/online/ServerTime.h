#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaState.h"

namespace qcs {
class Identity;
}

// The scripts' "ServerTime": a clock the player cannot move by moving the
// device's. A synchronisation fetches the cloud's time once on a worker and
// keeps where the system's monotonic clock stood then; the answers are the
// server time plus the monotonic time passed since, so setting the device
// clock changes nothing. At most one fetch runs; every callback handed in
// while it runs hears its result. Network work waits until the scripts
// initialise the cloud (goOnline); without a cloud identity a
// synchronisation fails in the next frame. Main thread only, but for the
// worker, which holds only its own copies.
class ServerTime : public lua::LuaObject {
public:
    enum EServerTimeStatus { STATUS_OK = 0, STATUS_ERROR = 1 };

    // Publishes the global "ServerTime" and starts a first synchronisation.
    ServerTime(lua::LuaState* state, qcs::Identity* identity);
    ~ServerTime() override;

    void synchronizeServerTime();
    void synchronizeServerTime(const lua::LuaFunction& callback);
    // From now on fetches may run; a synchronisation asked for before starts now.
    void goOnline();

    EServerTimeStatus getStatusValue() const { return m_status; }
    // Synchronisations asked for, and fetches started.
    int getRequestCount() const { return m_requests; }
    int getFetchCount() const { return m_fetches; }
    bool isFetching() const { return m_fetching; }
    // Device clock minus server clock at the last successful synchronisation.
    int64_t getClockOffset() const { return m_clockOffset; }
    // The server time now, in seconds since 1970 (0 unless the status is OK).
    int64_t serverTimeNow() const;

    // The device clock as the player sets it, in seconds since 1970; tests
    // replace it (an empty function restores the system's).
    static void setDeviceClock(std::function<int64_t()> clock);
    static int64_t deviceTime();
    // Seconds of the system's monotonic clock.
    static int64_t monotonicTime();

private:
    // The script methods.
    lua::LuaTable getServerTimeInUTC();
    lua::LuaTable getServerTimeInLocalTimeZone();
    int synchronizeFromScript(lua::LuaState* state);
    std::string getStatus();

    lua::LuaTable serverTimeTable(bool local);
    void startFetch();
    void onStatus(EServerTimeStatus status, int64_t time);

    qcs::Identity* m_identity;
    int64_t m_clockOffset = 0;
    int64_t m_serverTime = 0;
    int64_t m_monotonicAtSync = 0;
    std::vector<lua::LuaFunction> m_callbacks;
    EServerTimeStatus m_status = STATUS_OK;
    bool m_online = false;
    bool m_fetching = false;
    bool m_waiting = false;
    int m_requests = 0;
    int m_fetches = 0;
    std::shared_ptr<ServerTime*> m_self;
};
