#pragma once

#include <memory>
#include <string>

#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaState.h"
#include "pemberlock/online/GetTimeStamp.h"

// The scripts' "GetTimeStamp", a field of the table it is published in
// ("native"): starts a time-stamp fetch, says when it has ended and hands
// over its record. None of its methods waits for the network.
class LuaGetTimeStamp : public lua::LuaObject {
public:
    LuaGetTimeStamp(lua::LuaTable* publishedIn, lua::LuaState* state);
    ~LuaGetTimeStamp() override;

    bool hasFetch() const { return m_fetch != nullptr; }

private:
    void fetchTimeStamp(std::string url, std::string userId);
    // False without a current fetch.
    bool hasResult();
    // The record, or nil and the exception's name; without a current fetch
    // nil and "NotYetStartedException".
    int getTimeStamp(lua::LuaState* state);

    std::unique_ptr<GetTimeStamp> m_fetch;
};
