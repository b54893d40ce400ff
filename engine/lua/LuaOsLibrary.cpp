/*
 * Provides the time functions scripts see as "os", converting between script numbers or date
 * tables and the C library's time_t and struct tm. Script numbers are range-checked before each
 * conversion to an integer type. Times that cannot be represented come back as nil, while a
 * missing or out-of-range table field raises a script error.
 */
#include "engine/lua/LuaOsLibrary.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>

namespace lua {

namespace {

// Whole seconds of a script number, false when no time_t holds them.
bool toTime(lua_Number value, time_t& out) {
    // NaN and infinities have no integer value, and casting them would be undefined.
    if (!std::isfinite(value)) return false;
    lua_Number whole = std::trunc(value);
    // The bound lies just under 2^63 (about 9.22e18), so the cast is defined for a 64-bit time_t.
    // Converting back and comparing then catches a narrower one.
    if (whole < -9.0e18 || whole > 9.0e18) return false;
    out = static_cast<time_t>(whole);
    return static_cast<lua_Number>(out) == whole;
}

int osClock(lua_State* L) {
    lua_pushnumber(L, static_cast<float>(std::clock()) * 0.000001f);
    return 1;
}

void setField(lua_State* L, const char* key, int value) {
    lua_pushinteger(L, value);
    lua_setfield(L, -2, key);
}

void setBoolField(lua_State* L, const char* key, int value) {
    if (value < 0) return;  // the platform does not know
    lua_pushboolean(L, value);
    lua_setfield(L, -2, key);
}

int osDate(lua_State* L) {
    const char* format = luaL_optstring(L, 1, "%c");
    time_t t;
    if (lua_isnoneornil(L, 2)) {
        t = std::time(nullptr);
    } else if (!toTime(luaL_checknumber(L, 2), t)) {
        lua_pushnil(L);
        return 1;
    }
    struct tm stm;
    struct tm* result;
    // A leading '!' selects UTC and is skipped, so "!*t" fills the table with UTC fields and "!%H"
    // gives the UTC hour.
    if (*format == '!') {
        result = gmtime_r(&t, &stm);
        ++format;
    } else {
        result = localtime_r(&t, &stm);
    }
    if (result == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    if (std::strcmp(format, "*t") == 0) {
        lua_createtable(L, 0, 9);
        setField(L, "sec", stm.tm_sec);
        setField(L, "min", stm.tm_min);
        setField(L, "hour", stm.tm_hour);
        setField(L, "day", stm.tm_mday);
        setField(L, "month", stm.tm_mon + 1);
        setField(L, "year", stm.tm_year + 1900);
        setField(L, "wday", stm.tm_wday + 1);
        setField(L, "yday", stm.tm_yday + 1);
        setBoolField(L, "isdst", stm.tm_isdst);
        return 1;
    }
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (const char* p = format; *p; ++p) {
        // A '%' at the very end has no conversion letter and is copied as it stands.
        if (*p != '%' || p[1] == 0) {
            luaL_addchar(&b, *p);
            continue;
        }
        // Conversions are expanded one at a time, so the 200-byte buffer bounds a single item and
        // not the whole result. An expansion that does not fit has length 0 and adds nothing.
        char conversion[3] = {'%', p[1], 0};
        char text[200];
        size_t length = std::strftime(text, sizeof text, conversion, &stm);
        luaL_addlstring(&b, text, length);
        ++p;
    }
    luaL_pushresult(&b);
    return 1;
}

int getBoolField(lua_State* L, const char* key) {
    lua_getfield(L, -1, key);
    int result = lua_isnil(L, -1) ? -1 : lua_toboolean(L, -1);
    lua_pop(L, 1);
    return result;
}

// Fields are kept within half the int range once their offset (a month
// counts from 0, a year from 1900) is taken off, so that neither the offset
// nor mktime's normalisation (60 seconds to a minute, 12 months to a year)
// can overflow an int.
constexpr lua_Number FIELD_LIMIT = INT_MAX / 2;

// Reads a field of the table on top of the stack, less its offset: year 2024 with offset 1900
// gives 124. Fractions are cut first, so 59.9 seconds count as 59. A negative fallback marks a
// field that must be present.
int getField(lua_State* L, const char* key, int fallback, int offset) {
    lua_getfield(L, -1, key);
    int result = fallback;
    if (lua_isnumber(L, -1)) {
        lua_Number value = std::trunc(lua_tonumber(L, -1)) - offset;
        // Written as a negated range test so that NaN, which fails both comparisons, is refused
        // too.
        if (!(value >= -FIELD_LIMIT && value <= FIELD_LIMIT))
            return luaL_error(L, "field '%s' is out-of-bound", key);
        result = static_cast<int>(value);
    } else if (fallback < 0) {
        return luaL_error(L, "field '%s' missing in date table", key);
    }
    lua_pop(L, 1);
    return result;
}

int osTime(lua_State* L) {
    time_t t;
    if (lua_isnoneornil(L, 1)) {
        t = std::time(nullptr);
    } else {
        luaL_checktype(L, 1, LUA_TTABLE);
        // Drops extra arguments, because the field readers expect the table at -1.
        lua_settop(L, 1);
        struct tm ts;
        std::memset(&ts, 0, sizeof ts);
        ts.tm_sec = getField(L, "sec", 0, 0);
        ts.tm_min = getField(L, "min", 0, 0);
        ts.tm_hour = getField(L, "hour", 12, 0);
        ts.tm_mday = getField(L, "day", -1, 0);
        ts.tm_mon = getField(L, "month", -1, 1);
        ts.tm_year = getField(L, "year", -1, 1900);
        // An absent "isdst" becomes -1, which leaves it to mktime to work out whether summer time
        // applies.
        ts.tm_isdst = getBoolField(L, "isdst");
        t = std::mktime(&ts);
    }
    if (t == static_cast<time_t>(-1)) {
        lua_pushnil(L);
    } else {
        // Exact seconds: present-day times do not fit a float.
        lua_pushnumber(L, static_cast<lua_Number>(t));
    }
    return 1;
}

int osDifftime(lua_State* L) {
    // Both times lose their fraction before the subtraction: 10.9 and 3.2 give 10 - 3 = 7, not
    // 7.7.
    lua_Number t2 = std::trunc(luaL_checknumber(L, 1));
    lua_Number t1 = std::trunc(luaL_optnumber(L, 2, 0));
    lua_pushnumber(L, t2 - t1);
    return 1;
}

const luaL_Reg osFunctions[] = {
    {"clock", osClock}, {"date", osDate}, {"difftime", osDifftime}, {"time", osTime}, {nullptr, nullptr}};

}  // namespace

int openOsLibrary(lua_State* L) {
    luaL_register(L, LUA_OSLIBNAME, osFunctions);
    return 1;
}

}  // namespace lua
