#pragma once

#include <string>
#include <vector>

#include "engine/lua/LuaObject.h"

// Finds the game's scripts in an ordered list of script folders (inside the
// application's data folder of the bundle), reads them as encrypted data
// files and runs them in the game's Lua state. It is the scripts' object
// "native": loadLuaScript and the log methods. The constructor runs
// "commands.lua" and lets its failure through.
class LuaManager : public lua::LuaObject {
public:
    LuaManager(lua::LuaState* state, const std::vector<std::string>& scriptPaths);

    // The resource path of the first folder that holds the script; throws
    // io::IOException "Cannot find script {0} in script paths.".
    std::string findScript(const std::string& name);
    // Finds, reads and runs the script in the state's globals.
    void loadScript(const std::string& name);

    const std::vector<std::string>& getScriptPaths() const { return m_scriptPaths; }

private:
    int loadLuaScript(lua::LuaState* state);
    void logError(std::string text);
    void logWarning(std::string text);
    void logInfo(std::string text);
    void logVerbose(std::string text);
    void logDebug(std::string text);

    std::vector<std::string> m_scriptPaths;
};
