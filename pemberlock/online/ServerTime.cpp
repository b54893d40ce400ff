#include "pemberlock/online/ServerTime.h"

ServerTime::ServerTime(lua::LuaState*, const std::string&) {}

void ServerTime::synchronizeServerTime() {
    ++m_requests;
    lang::event::call(RESULT, NOT_AVAILABLE);
}

void ServerTime::synchronizeServerTime(const lua::LuaFunction&) {
    synchronizeServerTime();
}
