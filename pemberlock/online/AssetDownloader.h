#pragma once

#include <string>

#include "engine/lang/Object.h"
#include "engine/lua/LuaState.h"

class GameLua;
class LuaManager;

// Remote configuration and assets with no network: refreshing finds nothing.
class AssetDownloader : public lang::Object {
public:
    AssetDownloader(LuaManager* manager, lua::LuaState* state, GameLua* gameLua, const std::string& dataFolder)
        : m_dataFolder(dataFolder) {
        (void)manager;
        (void)state;
        (void)gameLua;
    }

    void refresh() { ++m_refreshes; }
    int getRefreshCount() const { return m_refreshes; }

private:
    std::string m_dataFolder;
    int m_refreshes = 0;
};
