#pragma once

#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/event/Events.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaState.h"

// The server's time with no network: a synchronisation ends at once with the
// error NOT_AVAILABLE on the result event, and the script callback handed
// to it is never called.
class ServerTime : public lang::Object {
public:
    enum EServerTimeError { NO_ERROR = 0, NOT_AVAILABLE = 1, REQUEST_FAILED = 2 };

    ServerTime(lua::LuaState* state, const std::string& identity);

    void synchronizeServerTime();
    void synchronizeServerTime(const lua::LuaFunction& callback);

    // Sent with the outcome of each synchronisation.
    lang::event::Event<void(EServerTimeError)> RESULT;

    int getRequestCount() const { return m_requests; }

private:
    int m_requests = 0;
};
