#pragma once

#include <memory>
#include <string>

#include "engine/lang/Object.h"
#include "engine/lua/LuaObject.h"

namespace qcs {
class AgeGenderQuery;
}

// The scripts' "native.AgeGenderSystem": "showAgeGenderQuery"(title,
// cancellable) puts up the age and gender gate, one at a time (false while
// one is open); its end reaches the scripts' optional callbacks on the same
// table, "onQueryCompleted"(age) or "onQueryCancelled"(). The gate counts as
// open until the callback has returned; an error of the callback is logged
// and the gate closes all the same. Main thread only.
class AgeGenderSystem : public lang::Object {
public:
    // Publishes the object as the field "AgeGenderSystem" of table.
    AgeGenderSystem(lua::LuaTable* table, lua::LuaState* state);
    ~AgeGenderSystem() override;

    bool showAgeGenderQuery(std::string title, bool cancellable);
    void onQueryCompleted(int age, const std::string& dateOfBirth, const std::string& gender);
    void onQueryCancelled();

    // The open gate, or null (tests drive its screen).
    qcs::AgeGenderQuery* getQuery() const { return m_query.get(); }

private:
    // Calls the script callback, if any, then closes the gate.
    template <class... A>
    void finish(const char* callback, const A&... arguments);

    lua::LuaObject m_luaObject;
    std::unique_ptr<qcs::AgeGenderQuery> m_query;
    // The gate that ended last: its own callback is still on the stack when
    // it ends, so it goes at the next show or with the bridge.
    std::unique_ptr<qcs::AgeGenderQuery> m_closed;
};
