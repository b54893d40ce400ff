#pragma once

#include <string>

#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"

class GameLua;
class LuaApi;

// The scripts' functions on data files and saved tables: loading data
// files, saving tables, folders, and JSON.
// Every name is published; a function whose body is not built yet raises
// "NAME is not built yet" into the calling script.
class FilesApi {
public:
    explicit FilesApi(GameLua& gameLua) : m_gameLua(gameLua) {}

    // Adds this concern's functions under their registration numbers.
    void describe(LuaApi& api);

    void saveLuaFile(std::string, std::string, bool);
    void createDirectory(std::string);
    bool checkDirectory(std::string);
    lua::LuaTable getDirectoryFileList(std::string);
    void removeParticleFile(std::string);
    void loadLuaFile(std::string, std::string);
    int loadLuaFileToObject(lua::LuaState* state);
    bool checkForLuaFile(std::string);
    void loadTableFromFile(std::string, std::string);
    std::string exportLuaTableAsJSON(std::string);
    void importJSONToLuaTable(std::string, std::string);

private:
    GameLua& m_gameLua;
};
