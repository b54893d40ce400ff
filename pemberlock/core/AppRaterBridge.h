#pragma once

#include <string>

#include "engine/lang/Ptr.h"
#include "engine/lua/LuaObject.h"
#include "engine/game/Resources.h"

class LuaManager;

// The scripts' "native.apprater.showAlert(flag, message)": counts a use with
// the rater and, when the prompt is due and the flag is set, shows it with
// the game's texts.
class AppRaterBridge {
public:
    void setResources(game::Resources* resources) { m_resources = resources; }
    // Publishes "apprater" in the table of "native".
    void registerLuaObject(LuaManager* manager, lua::LuaState* state);

    // Drops the script object; before the Lua state goes.
    void release() { m_object = nullptr; }

    void showAlert(bool flag, std::string message);

private:
    // The text of key in "TEXTS_APPRATER" (the key itself when there is
    // none), with the display name as argument 0 when withName is set.
    std::string text(const char* key, bool withName) const;

    game::Resources* m_resources = nullptr;
    // Kept: its functions work only while it lives.
    lang::Ptr<lua::LuaObject> m_object;
};
