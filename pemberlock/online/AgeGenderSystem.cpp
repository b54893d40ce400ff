/*
 * Opens the age and gender dialog for a Lua script and reports its end back to the same script
 * table. Both endings, completed and cancelled, go through finish, which looks up the script
 * function, calls it and then retires the dialog. A non-null m_query is the one sign that a dialog
 * is open.
 */
#include "pemberlock/online/AgeGenderSystem.h"

#include "cloud/loginui/AgeGenderQuery.h"
#include "engine/lang/Log.h"
#include "engine/lua/LuaException.h"
#include "engine/lua/LuaStackGuard.h"

AgeGenderSystem::AgeGenderSystem(lua::LuaTable* table, lua::LuaState* state) : m_luaObject(state) {
    m_luaObject.registerMethod("showAgeGenderQuery", this, &AgeGenderSystem::showAgeGenderQuery);
    table->set("AgeGenderSystem", static_cast<const lua::LuaTable&>(m_luaObject));
}

AgeGenderSystem::~AgeGenderSystem() {
    m_query.reset();
    m_closed.reset();
}

bool AgeGenderSystem::showAgeGenderQuery(std::string title, bool cancellable) {
    // A script callback that asks for a new gate gets false, because finish empties m_query only
    // after the callback.
    if (m_query) return false;
    m_closed.reset();
    m_query = std::make_unique<qcs::AgeGenderQuery>(cancellable, title);
    m_query->setTextColor(255, 255, 255, 255);
    m_query->setHighlightColor(0, 0, 255, 255);
    m_query->setButtonTextColor(0, 0, 0, 255);
    m_query->show([this](int age, const std::string& dateOfBirth,
                         const std::string& gender) { onQueryCompleted(age, dateOfBirth, gender); },
                  [this] { onQueryCancelled(); });
    return true;
}

template <class... A>
void AgeGenderSystem::finish(const char* callback, const A&... arguments) {
    try {
        lua_State* L = m_luaObject.getState()->getInterpreter();
        bool defined;
        {
            // The two values pushed here are left to the guard, whose scope ends before the
            // callback is called.
            lua::LuaStackGuard guard(L);
            m_luaObject.push();
            lua_pushstring(L, callback);
            // A raw read runs no metamethod, so an undefined callback is simply nil and is
            // skipped.
            lua_rawget(L, -2);
            defined = !lua_isnil(L, -1);
        }
        if (defined) m_luaObject.call(callback, arguments...);
    } catch (const std::exception& e) {
        lang::log::write("", __FILE__, "finish", __LINE__, lang::log::LEVEL_ERROR, "%s failed: %s", callback,
                         e.what());
    }
    m_closed = std::move(m_query);
}

// Only the age goes on to the scripts.
void AgeGenderSystem::onQueryCompleted(int age, const std::string&, const std::string&) {
    finish("onQueryCompleted", age);
}

void AgeGenderSystem::onQueryCancelled() {
    finish("onQueryCancelled");
}
