/*
 * Turns the scripts' time tables into calendar fields and second stamps, and back. read() shifts
 * year and month into std::tm's ranges, toStamp() has mktime() make seconds of the fields, and
 * write() goes the other way through localFields(). Nothing is kept between calls.
 */
#include "pemberlock/core/TimeTable.h"

#include <cmath>
#include <string>

#include "engine/pf/WallClock.h"

namespace {

int wholeNumber(const lua::LuaTable& table, const char* key) {
    lua::LuaState* s = table.getState();
    lua_State* L = s->getInterpreter();
    lua::LuaStackGuard guard(L);
    table.push();
    lua_pushstring(L, key);
    lua_rawget(L, -2);
    // The type is compared exactly, because lua_isnumber() would also take a string such as "12";
    // here that counts as 0, like a missing key.
    if (lua_type(L, -1) != LUA_TNUMBER) return 0;
    const double v = lua_tonumber(L, -1);
    // Out-of-range values would be undefined as int; the calendar has no use for them.
    if (!std::isfinite(v) || v > 2.0e9 || v < -2.0e9) return 0;
    return static_cast<int>(v);
}

}  // namespace

std::tm TimeTable::read(const lua::LuaTable& table) {
    std::tm t{};
    t.tm_year = wholeNumber(table, "year") - 1900;
    t.tm_mon = wholeNumber(table, "month") - 1;
    t.tm_mday = wholeNumber(table, "day");
    t.tm_hour = wholeNumber(table, "hour");
    t.tm_min = wholeNumber(table, "minutes");
    t.tm_sec = wholeNumber(table, "seconds");
    t.tm_isdst = 0;
    return t;
}

double TimeTable::toStamp(std::tm fields) {
    // mktime() carries fields beyond their range over, so 32 January becomes 1 February.
    return static_cast<double>(std::mktime(&fields));
}

std::tm TimeTable::localFields(double stamp) {
    // Rounds down, not towards zero: -0.5 belongs to second -1, while a plain cast would give 0.
    const std::time_t t = static_cast<std::time_t>(std::floor(stamp));
    std::tm fields{};
    localtime_r(&t, &fields);
    return fields;
}

lua::LuaTable TimeTable::write(lua::LuaState* state, double stamp) {
    const std::tm f = localFields(stamp);
    lua::LuaTable table(state);
    table.set("year", static_cast<float>(f.tm_year + 1900));
    table.set("month", static_cast<float>(f.tm_mon + 1));
    table.set("day", static_cast<float>(f.tm_mday));
    table.set("hour", static_cast<float>(f.tm_hour));
    table.set("minutes", static_cast<float>(f.tm_min));
    table.set("seconds", static_cast<float>(f.tm_sec));
    return table;
}

double TimeTable::now() {
    return pf::WallClock::now();
}
