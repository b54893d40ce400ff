/*
 * Connects Lua scripts to data files, saved tables and JSON. describe publishes the functions, and
 * calls then pass through to GameLua, which finds, loads and saves the tables. The script-facing
 * names are mostly thin wrappers, but the ones here that check a path or convert JSON turn
 * failures into a log entry or a plain return value.
 */
#include "pemberlock/core/api/FilesApi.h"

#include <exception>
#include <stdexcept>

#include "engine/io/BundleInputStream.h"
#include "engine/lang/Log.h"
#include "engine/lua/JSONExporter.h"
#include "engine/lua/JSONImporter.h"
#include "engine/util/JSONTextVisit.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/LuaApi.h"

// Functions added with addRaw take the Lua state, read their own arguments and return a count of
// results; the others have typed parameters.
void FilesApi::describe(LuaApi& api) {
    api.add(67, "saveLuaFile", this, &FilesApi::saveLuaFile);
    api.add(68, "createDirectory", this, &FilesApi::createDirectory);
    api.add(69, "checkDirectory", this, &FilesApi::checkDirectory);
    api.add(70, "getDirectoryFileList", this, &FilesApi::getDirectoryFileList);
    api.add(71, "removeParticleFile", this, &FilesApi::removeParticleFile);
    api.add(72, "loadLuaFile", this, &FilesApi::loadLuaFile);
    api.addRaw(73, "loadLuaFileToObject", this, &FilesApi::loadLuaFileToObject);
    api.add(109, "checkForLuaFile", this, &FilesApi::checkForLuaFile);
    api.add(126, "loadTableFromFile", this, &FilesApi::loadTableFromFile);
    api.add(163, "exportLuaTableAsJSON", this, &FilesApi::exportLuaTableAsJSON);
    api.add(164, "importJSONToLuaTable", this, &FilesApi::importJSONToLuaTable);
}

bool FilesApi::checkForLuaFile(std::string path) {
    try {
        // Without an app there is no resource folder to resolve against, so the path is tried as
        // given.
        const std::string resolved = m_gameLua.getApp() ? m_gameLua.getApp()->getResourcePath(path) : path;
        // The stream refuses a path that leaves the bundle.
        io::BundleInputStream in(resolved);
        // The file counts as present once the stream has been constructed; nothing is read from
        // it, and the stream is destroyed on return.
        return true;
    } catch (const std::exception&) {
        // A failure to resolve the path and a failure to open it give the same answer, so a caller
        // cannot tell them apart.
        return false;
    }
}

void FilesApi::loadTableFromFile(std::string fileName, std::string key) {
    // Only a file of the app-data folder itself: no path the script makes climbs out.
    if (fileName.empty() || fileName.find_first_of(std::string("/\\\0", 3)) != std::string::npos || fileName == "." ||
        fileName == "..") {
        // The length 3 in the check above makes the zero byte one of the refused characters; a
        // plain literal would end before it. So "save.lua" passes, while "a/b", "..", and a name
        // with an embedded zero byte end up here.
        lang::log::write("", __FILE__, "loadTableFromFile", __LINE__, lang::log::LEVEL_ERROR,
                         "Refusing to load a table from \"%s\": not a file name of the app data", fileName.c_str());
        // A refused name leaves the value under the key as it was.
        return;
    }
    m_gameLua.set(key, m_gameLua.loadAppDataTable(fileName));
}

std::string FilesApi::exportLuaTableAsJSON(std::string key) {
    lua::LuaTable table;
    // A missing table and a failed export both give an empty string, but only the failed export is
    // logged.
    if (!m_gameLua.findTable(key, table)) return std::string();
    try {
        lua::JSONExporter exporter;
        table.visit(exporter);
        return exporter.getJSON();
    } catch (const std::exception&) {
        // A cycle, a key that is not text or a number, or nesting too deep.
        lang::log::write("", __FILE__, "exportLuaTableAsJSON", __LINE__, lang::log::LEVEL_ERROR,
                         "AN EXCEPTION WAS THROWN");
        return std::string();
    }
}

void FilesApi::importJSONToLuaTable(std::string text, std::string key) {
    lua::LuaTable table;
    try {
        // The import fills a table that must already exist under the key. Throwing inside the try
        // sends a missing table down the same logged path as malformed text, so neither reaches
        // the script as an error.
        if (!m_gameLua.findTable(key, table)) throw std::runtime_error("no table");
        lua::JSONImporter importer(&table);
        util::visitJSONText(text.c_str(), importer);
    } catch (const std::exception&) {
        lang::log::write("", __FILE__, "importJSONToLuaTable", __LINE__, lang::log::LEVEL_ERROR,
                         "JSON import to lua table failed!");
    }
}
void FilesApi::saveLuaFile(std::string fileName, std::string variable, bool encrypt) {
    lua::LuaTable table;
    // If the variable names no table, nothing is written and nothing is logged.
    if (m_gameLua.findTable(variable, table)) m_gameLua.saveTableFile(fileName, table, encrypt);
}

void FilesApi::createDirectory(std::string) {}

bool FilesApi::checkDirectory(std::string) {
    return false;
}

lua::LuaTable FilesApi::getDirectoryFileList(std::string) {
    return lua::LuaTable(m_gameLua.getState());
}

void FilesApi::removeParticleFile(std::string) {}

void FilesApi::loadLuaFile(std::string path, std::string tableName) {
    m_gameLua.loadLuaFile(path, tableName);
}

// Takes path, target table and name, then two optional booleans. The types are checked before any
// argument is read, so a call is not half processed when a later argument is wrong.
int FilesApi::loadLuaFileToObject(lua::LuaState* state) {
    state->checkType(1, LUA_TSTRING);
    state->checkType(2, LUA_TTABLE);
    state->checkType(3, LUA_TSTRING);
    const int count = state->getTop();
    // The optional arguments are checked only when present, since an absent one does not have the
    // boolean type.
    if (count >= 4) state->checkType(4, LUA_TBOOLEAN);
    if (count >= 5) state->checkType(5, LUA_TBOOLEAN);
    const std::string path = state->toString(1);
    lua::LuaTable target;
    state->toTable(2, target);
    const std::string name = state->toString(3);
    // With three arguments log is true and check is false; a fourth argument changes only log.
    const bool log = count >= 4 ? state->toBoolean(4) : true;
    const bool check = count >= 5 ? state->toBoolean(5) : false;
    m_gameLua.loadLuaFileToObject(path, target, name, log, check);
    return 0;
}
