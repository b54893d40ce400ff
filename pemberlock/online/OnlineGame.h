#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/game/Resources.h"
#include "engine/gr/Context.h"
#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaTable.h"

// What the online services need of the game's Lua object: its script table
// (where the scripts keep "settings" and read the "g_" flags, and where the
// manager publishes its functions), its script events and its activity.
// Main thread only.
class OnlineGame {
public:
    virtual lua::LuaObject& getScriptObject() = 0;
    // Calls the scripts' "notifyEventManager" with the name and the table
    // (nil for an empty handle); a script error is logged, never thrown.
    virtual void notifyEventManager(const std::string& eventName, const lua::LuaTable& details) = 0;
    virtual bool isActive() const = 0;
    // The rendering context and the resources the game draws with (ads the
    // game draws become sprites there).
    virtual gr::Context* getContext() const = 0;
    virtual game::Resources* getResources() const = 0;
    // The 32-byte key of the game's encrypted saves in the app-data folder.
    virtual const std::vector<uint8_t>& getSaveDataKey() const = 0;

protected:
    ~OnlineGame() = default;
};
