/*
 * Gives the scripts a time-stamp request they poll: one call starts it, another says whether it
 * has ended, a third takes the outcome as a Lua table or as nil and a name. One fetch is held at a
 * time, and taking a record or a bad return drops it, so each outcome is read once.
 */
#include "pemberlock/online/LuaGetTimeStamp.h"

LuaGetTimeStamp::LuaGetTimeStamp(lua::LuaTable* publishedIn, lua::LuaState* state) : lua::LuaObject(state) {
    registerMethod("fetchTimeStamp", this, &LuaGetTimeStamp::fetchTimeStamp);
    registerMethod("hasResult", this, &LuaGetTimeStamp::hasResult);
    registerLuaMethod("getTimeStamp", this, &LuaGetTimeStamp::getTimeStamp);
    publishedIn->set("GetTimeStamp", static_cast<const lua::LuaTable&>(*this));
}

LuaGetTimeStamp::~LuaGetTimeStamp() = default;

void LuaGetTimeStamp::fetchTimeStamp(std::string url, std::string userId) {
    // The fetch replaced is told to stop and left to end on its own.
    m_fetch = std::make_unique<GetTimeStamp>(url, userId);
}

bool LuaGetTimeStamp::hasResult() {
    return m_fetch && m_fetch->hasResult();
}

int LuaGetTimeStamp::getTimeStamp(lua::LuaState* state) {
    lua_State* L = state->getInterpreter();
    if (!m_fetch) {
        lua_pushnil(L);
        lua_pushstring(L, "NotYetStartedException");
        return 2;
    }
    try {
        const GetTimeStamp::TimeStamp stamp = m_fetch->getTimeStamp();
        // stamp is a copy, so it outlives the fetch destroyed here; hasResult is false from now
        // until the next fetchTimeStamp.
        m_fetch.reset();
        lua::LuaTable table(state);
        table.set("year", static_cast<float>(stamp.year));
        table.set("month", static_cast<float>(stamp.month));
        table.set("day", static_cast<float>(stamp.day));
        table.set("secondsToNext", static_cast<float>(stamp.secondsToNext));
        table.push();
        return 1;
    } catch (const GetTimeStamp::BadReturnException&) {
        m_fetch.reset();
        lua_pushnil(L);
        lua_pushstring(L, "BadReturnException");
        return 2;
    } catch (const GetTimeStamp::NotYetStartedException&) {
        // The fetch is kept here, unlike after a bad return, so the scripts can ask again.
        lua_pushnil(L);
        lua_pushstring(L, "NotYetStartedException");
        return 2;
    }
}
