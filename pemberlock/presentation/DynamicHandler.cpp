/*
 * Lets the scripts load and release asset files by named set, counting for each file the uses by
 * the current sets. A set stands for a list of load groups; for each group a script chooses a
 * profile, and that profile's load list gives the files. A file whose count leaves 0 is queued for
 * loading. One whose count returns to 0 is released at once or, when delayed, at the next load or
 * queueload. The requirements of a set must be added before it is used, otherwise the request is
 * logged and ignored.
 */
#include "pemberlock/presentation/DynamicHandler.h"

#include <cmath>
#include <exception>

#include "engine/io/PathName.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Log.h"
#include "engine/lua/LuaFunction.h"

namespace {

const char* const TAG = "DynamicHandler";

// Entries 1, 2, ... of the table on top up to the first that is neither a
// string nor a number, as text.
void appendTexts(lua_State* L, std::vector<std::string>& out) {
    // Each full pass pops what it pushed, so the table is on top again for the next index.
    for (int i = 1;; ++i) {
        lua_rawgeti(L, -1, i);
        const int type = lua_type(L, -1);
        if (type != LUA_TSTRING && type != LUA_TNUMBER) {
            lua_pop(L, 1);
            break;
        }
        out.push_back(lua::LuaTable::toStdString(L, -1));
        lua_pop(L, 1);
    }
}

}  // namespace

DynamicHandler::DynamicHandler(const lua::LuaTable& gameLua, DynamicAssets* assets, const std::string& imagePath)
    : lua::LuaObject(gameLua.getState()), m_assets(assets), m_imagePath(imagePath) {
    registerLuaMethod("load", this, &DynamicHandler::load);
    registerLuaMethod("queueload", this, &DynamicHandler::queueload);
    registerLuaMethod("release", this, &DynamicHandler::release);
    registerLuaMethod("delayrelease", this, &DynamicHandler::delayrelease);
    registerMethod("clear", this, &DynamicHandler::clear);
    registerMethod("delayclear", this, &DynamicHandler::delayclear);
    registerMethod("reload", this, &DynamicHandler::reload);
    registerMethod("printloaded", this, &DynamicHandler::printloaded);
    registerMethod("totalmemory", this, &DynamicHandler::totalmemory);
    registerLuaMethod("addreq", this, &DynamicHandler::addreq);
    set("gamelua", gameLua);
}

DynamicHandler::~DynamicHandler() {
    for (auto& [path, entry] : m_files) {
        entry.count = 0;
        // An exception leaving a destructor would end the program, so each release is caught on
        // its own.
        try {
            releaseFile(path, entry);
        } catch (const std::exception&) {
            // The rest is still released.
        }
    }
}

std::vector<std::string> DynamicHandler::readNames(lua::LuaState* state) {
    std::vector<std::string> names;
    lua_State* L = state->getInterpreter();
    // A single name must be a real string. A number here goes on to the table check, although
    // numbers inside a table are taken as text.
    if (state->getType(1) == LUA_TSTRING) {
        names.push_back(lua::LuaTable::toStdString(L, 1));
        return names;
    }
    state->checkType(1, LUA_TTABLE);
    lua::LuaStackGuard guard(L);
    lua_pushvalue(L, 1);
    appendTexts(L, names);
    return names;
}

int DynamicHandler::load(lua::LuaState* state) {
    // The new sets are counted before the unused files are released, so a file that a delayed
    // release left at 0 and that is wanted again is kept. Loading comes last, after the files no
    // longer used have been given up.
    for (const std::string& name : readNames(state)) addToCurrent(name);
    releaseUnused();
    loadQueued();
    return 0;
}

int DynamicHandler::queueload(lua::LuaState* state) {
    // Works like load but leaves the files in the queue; the next load call brings them in with
    // its own.
    for (const std::string& name : readNames(state)) addToCurrent(name);
    releaseUnused();
    return 0;
}

int DynamicHandler::release(lua::LuaState* state) {
    for (const std::string& name : readNames(state)) removeFromCurrent(name, false);
    return 0;
}

int DynamicHandler::delayrelease(lua::LuaState* state) {
    // Files that reach 0 stay loaded until the next load or queueload, so a set added by that call
    // can still take them over.
    for (const std::string& name : readNames(state)) removeFromCurrent(name, true);
    return 0;
}

void DynamicHandler::clear() {
    for (auto& [path, entry] : m_files) {
        entry.count = 0;
        releaseFile(path, entry);
    }
    m_current.clear();
}

void DynamicHandler::delayclear() {
    // Only the counts drop here. The sweep in the next load or queueload releases what its new
    // sets do not use.
    for (auto& [path, entry] : m_files) entry.count = 0;
    m_current.clear();
}

void DynamicHandler::reload() {
    // Two passes, so every file is released before the first is loaded again. Counts and current
    // sets stay as they are.
    for (auto& [path, entry] : m_files) releaseFile(path, entry);
    for (auto& [path, entry] : m_files) loadFile(path, entry);
}

void DynamicHandler::printloaded() {
    // Only a walk over the current sets; nothing is shown on this platform.
    for (const std::string& set : m_current) (void)set;
}

int DynamicHandler::addreq(lua::LuaState* state) {
    state->checkType(1, LUA_TTABLE);
    lua_State* L = state->getInterpreter();
    lua::LuaStackGuard guard(L);
    // The keys first: the table is not changed while it is walked.
    std::vector<std::string> keys;
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        if (lua_type(L, -1) == LUA_TTABLE) {
            // The type is tested before the key is read as text: lua_tolstring would turn a number
            // key into a string in place, which upsets lua_next.
            if (lua_type(L, -2) == LUA_TSTRING) {
                keys.push_back(lua::LuaTable::toStdString(L, -2));
            } else {
                lang::log::write(TAG, __FILE__, "openTable", __LINE__, lang::log::LEVEL_WARNING,
                                 "Invalid requirement id in dynamic asset profile, should be a string");
            }
        }
        lua_pop(L, 1);
    }
    for (const std::string& key : keys) {
        lua_pushlstring(L, key.data(), key.size());
        lua_rawget(L, -2);
        // The names are appended, so a second call for the same set adds groups to those it has. A
        // table {menu = {"a", "b"}} gives the set menu the groups a and b.
        appendTexts(L, m_requirements[key]);
        lua_pop(L, 1);
    }
    return 0;
}

void DynamicHandler::addToCurrent(const std::string& set) {
    if (m_requirements.find(set) == m_requirements.end()) {
        lang::log::write(TAG, __FILE__, "addToCurrent", __LINE__, lang::log::LEVEL_WARNING,
                         "Asset requirements missing for %s", set.c_str());
        return;
    }
    // A set counts once however often it is added, so one release undoes any number of loads.
    if (m_current.count(set)) return;
    // The whole list is collected before the first count changes. An exception from the scripts or
    // from a bad list entry leaves the counts and the current sets untouched.
    for (const GroupFile& file : collectFiles(set)) {
        FileEntry& entry = m_files[file.path];
        entry.type = file.type;
        // Only the step from 0 to 1 queues a file. When two sets share a sheet the first queues it
        // and the second just raises its count to 2.
        if (entry.count++ == 0) m_queue.push_back(file.path);
    }
    m_current.insert(set);
}

void DynamicHandler::removeFromCurrent(const std::string& set, bool delay) {
    if (m_requirements.find(set) == m_requirements.end()) {
        lang::log::write(TAG, __FILE__, "removeFromCurrent", __LINE__, lang::log::LEVEL_WARNING,
                         "Asset requirements missing for %s", set.c_str());
        return;
    }
    if (!m_current.count(set)) return;
    for (const GroupFile& file : collectFiles(set)) {
        FileEntry& entry = m_files[file.path];
        // A file the load list did not list when the set was added has no
        // count of this set to give back.
        if (entry.count <= 0) continue;
        // A file shared with another current set drops from 2 to 1 here and stays loaded.
        if (--entry.count == 0 && !delay) releaseFile(file.path, entry);
    }
    m_current.erase(set);
}

std::vector<DynamicHandler::GroupFile> DynamicHandler::collectFiles(const std::string& set) {
    std::vector<GroupFile> files;
    for (const std::string& group : m_requirements[set]) getSheets(group, files);
    return files;
}

std::string DynamicHandler::selectProfile(const std::string& group) {
    lua::LuaFunction select = get<lua::LuaTable>("_G")
                                  .get<lua::LuaTable>("platform")
                                  .get<lua::LuaTable>("Profiles")
                                  .get<lua::LuaFunction>("selectAssetProfile");
    lua::LuaState* s = requireState();
    lua_State* L = s->getInterpreter();
    lua::LuaStackGuard guard(L);
    select.push();
    lua_pushlstring(L, group.data(), group.size());
    s->call(1, 1);
    // The text is copied out before the guard takes the result off the stack.
    return lua::LuaTable::toStdString(L, -1);
}

void DynamicHandler::getSheets(const std::string& group, std::vector<GroupFile>& out) {
    const std::string profile = selectProfile(group);
    lua::LuaTable gameLua = get<lua::LuaTable>("gamelua");
    lua::LuaState* s = requireState();
    lua_State* L = s->getInterpreter();
    {
        lua::LuaFunction loadLoadList = gameLua.get<lua::LuaFunction>("loadLoadList");
        lua::LuaStackGuard guard(L);
        // Called for its effect: the script is expected to fill loadlist for this profile, so this
        // must come before the table is read below.
        loadLoadList.push();
        lua_pushlstring(L, profile.data(), profile.size());
        s->call(1, 0);
    }
    lua::LuaTable lists = gameLua.get<lua::LuaTable>("loadlist").get<lua::LuaTable>(profile);
    lua::LuaStackGuard guard(L);
    lists.push();
    lua_pushlstring(L, group.data(), group.size());
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lang::log::write(TAG, __FILE__, "getSheets", __LINE__, lang::log::LEVEL_WARNING,
                         "Load group %s is empty for profile %s", group.c_str(), profile.c_str());
        return;
    }
    for (int i = 1;; ++i) {
        lua_rawgeti(L, -1, i);
        // The first entry that is not a table ends the list; the guard clears what is left on the
        // stack.
        if (!lua_istable(L, -1)) break;
        lua_rawgeti(L, -1, 1);
        const int nameType = lua_type(L, -1);
        const std::string name =
            nameType == LUA_TSTRING || nameType == LUA_TNUMBER ? lua::LuaTable::toStdString(L, -1) : std::string();
        lua_pop(L, 1);
        lua_rawgeti(L, -1, 2);
        const double value = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : 0.0;
        // Drops the type value and the entry's table together, which leaves the group's list on
        // top for the next index.
        lua_pop(L, 2);
        // A type that is not a number counts as 0, a sheet. 1 and 1.5 both give 1, a composite
        // set, and 2.5 is refused with an exception.
        if (value > 2) {
            throw lang::Exception(lang::Format("Unrecognized file type in load group {0} in {1} loadlist: [ {2}, {3} ]",
                                               group, profile, name, value));
        }
        // Truncated toward zero; only 1 tells a composite set from a sheet.
        const int32_t type = value >= 1 && value < 2 ? 1 : (value > -1 && value < 1 ? 0 : 2);
        out.push_back(GroupFile{io::PathName(io::PathName(m_imagePath, profile), io::PathName(name)).toString(), type});
    }
}

void DynamicHandler::releaseFile(const std::string& path, FileEntry& entry) {
    if (entry.type == 1) {
        m_assets->releaseCompoSpriteSet(path);
    } else {
        m_assets->releaseSpriteSheet(path);
    }
    // An entry stays in the map after its release and can be visited again by a later sweep. The
    // flag keeps its memory from being subtracted twice.
    if (entry.loaded) {
        m_totalMemory -= entry.memory;
        entry.loaded = false;
    }
}

void DynamicHandler::loadFile(const std::string& path, FileEntry& entry) {
    const int32_t before = m_assets->getTextureMemory();
    if (entry.type == 1) {
        m_assets->loadCompoSpriteSet(path);
    } else {
        m_assets->loadSpriteSheet(path);
    }
    // The file's size is the growth of texture memory across the load: 100 before and 140 after
    // give 40. It is kept in the entry so that the release subtracts the same amount. Loading a
    // file already marked as loaded changes neither the size nor the total.
    if (!entry.loaded) {
        entry.memory = m_assets->getTextureMemory() - before;
        entry.loaded = true;
        m_totalMemory += entry.memory;
    }
}

void DynamicHandler::releaseUnused() {
    for (auto& [path, entry] : m_files) {
        // This is where delayed releases take effect: files still counted by a current set are
        // passed over.
        if (entry.count == 0) releaseFile(path, entry);
    }
}

void DynamicHandler::loadQueued() {
    for (const std::string& path : m_queue) loadFile(path, m_files[path]);
    // Cleared only after every load has returned. If one throws, the queue stays whole and the
    // next load goes through it from the start.
    m_queue.clear();
}
