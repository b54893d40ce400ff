/*
 * Loads Lua scripts from an ordered list of folders and offers that loading, with log calls, to
 * the scripts themselves as the global "native". A load resolves the name to a path, reads the
 * bytes there through readDataFile and executes them in the state under that path. Loads from C++
 * let exceptions through, while a load asked for by a script turns a standard exception into a
 * returned string.
 */
#include "pemberlock/core/LuaManager.h"

#include <exception>

#include "engine/framework/App.h"
#include "engine/io/FileSystem.h"
#include "engine/io/IOException.h"
#include "engine/lang/Log.h"
#include "pemberlock/core/DataFiles.h"

namespace {

// Without an App instance the path is used as given, so the lookup does not depend on a running
// application.
std::string resourcePath(const std::string& relative) {
    if (framework::App::hasInstance()) return framework::App::getInstance()->getResourcePath(relative);
    return relative;
}

}  // namespace

LuaManager::LuaManager(lua::LuaState* state, const std::vector<std::string>& scriptPaths)
    : lua::LuaObject(state), m_scriptPaths(scriptPaths) {
    state->getGlobals()->set("native", static_cast<const lua::LuaTable&>(*this));
    registerLuaMethod("loadLuaScript", this, &LuaManager::loadLuaScript);
    registerMethod("logError", this, &LuaManager::logError);
    registerMethod("logWarning", this, &LuaManager::logWarning);
    registerMethod("logInfo", this, &LuaManager::logInfo);
    registerMethod("logVerbose", this, &LuaManager::logVerbose);
    registerMethod("logDebug", this, &LuaManager::logDebug);
    // Runs last, so commands.lua can already reach "native" and its methods.
    loadScript("commands.lua");
}

std::string LuaManager::findScript(const std::string& name) {
    // Folder order is priority: if folders a and b both hold x.lua, a/x.lua wins.
    for (const std::string& folder : m_scriptPaths) {
        const std::string path = resourcePath(folder + "/" + name);
        if (io::bundleExists(path)) return path;
    }
    throw io::IOException(lang::Format("Cannot find script {0} in script paths.", name));
}

void LuaManager::loadScript(const std::string& name) {
    const std::string path = findScript(name);
    const std::vector<uint8_t> bytes = readDataFile(path);
    getState()->executeBuffer(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), path,
                              nullptr);
}

int LuaManager::loadLuaScript(lua::LuaState* state) {
    state->checkType(1, LUA_TSTRING);
    const std::string name = state->toString(1);
    try {
        loadScript(name);
        return 0;
    } catch (const std::exception& e) {
        // Success returns no value, so the script sees nil then and the message text on failure.
        state->pushString(e.what());
    }
    return 1;
}

void LuaManager::logError(std::string text) {
    lang::log::write("Lua", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR, "%s", text.c_str());
}

void LuaManager::logWarning(std::string text) {
    lang::log::write("Lua", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING, "%s", text.c_str());
}

// These three accept the text and drop it; scripts may call them without effect.
void LuaManager::logInfo(std::string) {}
void LuaManager::logVerbose(std::string) {}
void LuaManager::logDebug(std::string) {}
