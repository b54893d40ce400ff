#pragma once

#include <ctime>

#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"

// The scripts' time table ("year", "month", "day", "hour", "minutes",
// "seconds") and the local calendar behind it. The clock is the platform's
// wall clock, so tests can fix it; the zone is the process's TZ.
class TimeTable {
public:
    // The calendar fields of the table: year - 1900, month - 1, the day as it
    // is; "hour", "minutes" and "seconds" only when they hold numbers (else 0);
    // everything else 0, the daylight-saving flag too. Values are cut to whole
    // numbers.
    static std::tm read(const lua::LuaTable& table);
    // The seconds since 1970 of calendar fields read as local time.
    static double toStamp(std::tm fields);
    // All six keys of the local time of a stamp.
    static lua::LuaTable write(lua::LuaState* state, double stamp);
    static std::tm localFields(double stamp);
    // The local time of now.
    static double now();
};
