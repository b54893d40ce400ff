// GameLua's data files and saved tables.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <sys/stat.h>

#include <lua.hpp>

#include "engine/io/AppDataInputStream.h"
#include "engine/io/AppDataOutputStream.h"
#include "engine/io/AppFolders.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/io/FileOutputStream.h"
#include "engine/io/FileSystem.h"
#include "engine/io/PathName.h"
#include "engine/io/Streams.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Log.h"
#include "engine/lua/LuaException.h"
#include "engine/util/AES.h"
#include "pemberlock/core/DataFiles.h"
#include "pemberlock/core/DataPack.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/physics/LuaFields.h"

namespace {

std::string resolve(framework::App* app, const std::string& path) {
    return app ? app->getResourcePath(path) : path;
}

void logUnableToLoad(const char* function, const std::string& path) {
    lang::log::write("", __FILE__, function, __LINE__, lang::log::LEVEL_ERROR, "Unable to load lua file %s",
                     path.c_str());
}

}  // namespace

bool GameLua::setAside(const std::string& fileName, const char* why) {
    std::string from;
    try {
        from = io::rootPath(io::getAppDataRoot(), fileName);
    } catch (const std::exception&) {
        return false;
    }
    std::string to = from + ".corrupt";
    struct stat st;
    for (int n = 2; ::lstat(to.c_str(), &st) == 0 && n < 1000; ++n) to = from + ".corrupt." + std::to_string(n);
    if (std::rename(from.c_str(), to.c_str()) == 0) {
        m_setAside.insert(fileName);
        lang::log::write("", __FILE__, "loadAppDataTable", __LINE__, lang::log::LEVEL_ERROR,
                         "The saved table %s %s; it was set aside as %s", fileName.c_str(), why,
                         io::PathName(to).getFileName().c_str());
        return true;
    }
    lang::log::write("", __FILE__, "loadAppDataTable", __LINE__, lang::log::LEVEL_ERROR,
                     "The saved table %s %s, and could not be set aside: %s", fileName.c_str(), why,
                     std::strerror(errno));
    return false;
}

void GameLua::refuseUnreadable(const std::string& fileName, const char* why, bool nuke) {
    // One that stays where it is (it could not be moved) is marked in
    // "nuked" all the same: no save replaces it before it is set aside (or
    // the save fails). The scripts tell the player.
    if (!setAside(fileName, why) || nuke) m_nuked.set(fileName, true);
    if (LuaFields::isTable(*this, "unreadableSaves")) {
        get<lua::LuaTable>("unreadableSaves").set(fileName, true);
    }
}

lua::LuaTable GameLua::loadAppDataTable(const std::string& fileName) {
    lua::LuaTable table(getState());
    std::vector<uint8_t> cipher;
    try {
        io::AppDataInputStream in(fileName);
        cipher = io::readAll(in);
    } catch (const std::exception&) {
        // Only a file that is not there is new. One that is there and does
        // not read (an I/O error, no permission, a folder in its place) is
        // the player's data all the same: never taken as empty and saved
        // over. The error's text names the path only.
        struct stat st;
        std::string path;
        try {
            path = io::rootPath(io::getAppDataRoot(), fileName);
        } catch (const std::exception&) {
            return table;
        }
        const int missing = ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
        if (missing) return table;
        refuseUnreadable(fileName, "cannot be read", false);
        return table;
    }
    std::vector<uint8_t> plain;
    util::AES aes(m_saveDataKey, util::AES::KEY_LENGTH_AUTO, util::AES::PAD_MODE_PKCS7);
    if (cipher.empty() || !aes.decrypt(cipher, plain)) {
        refuseUnreadable(fileName, "does not decrypt", false);
        return table;
    }
    try {
        io::ByteArrayInputStream stream(plain.data(), static_cast<int>(plain.size()));
        table.loadScript(&stream);
    } catch (const lua::LuaException&) {
        // The message may quote the saved text: it is not logged.
        refuseUnreadable(fileName, "does not read back as a table", true);
    } catch (const std::exception&) {
    }
    return table;
}

void GameLua::saveTableFile(const std::string& fileName, const lua::LuaTable& table, bool encrypt) {
    io::ByteArrayOutputStream text;
    table.writeLua(&text, 0, false);
    const std::vector<unsigned char>& bytes = *text.getBuffer();
    {
        // A text the interpreter would not take back would be set aside at
        // every later start: such a save fails and the file stays as it was.
        lua_State* L = getState()->getInterpreter();
        const int status = luaL_loadbuffer(L, reinterpret_cast<const char*>(bytes.data()), bytes.size(), "=save");
        lua_pop(L, 1);
        if (status != 0) throw lang::Exception(lang::Format("{0} would not read back: not saved", fileName));
    }
    if (encrypt) {
        // A table the scripts refused (marked in "nuked") is set aside before
        // its first save replaces it, once a session; if it cannot be, the
        // save fails rather than overwrite it.
        if (LuaFields::boolean(m_nuked, fileName.c_str()).value_or(false) && !m_setAside.count(fileName)) {
            struct stat st;
            const std::string path = io::rootPath(io::getAppDataRoot(), fileName);
            if (::lstat(path.c_str(), &st) == 0 && !setAside(fileName, "was refused by the scripts"))
                throw lang::Exception(
                    lang::Format("{0} was refused and cannot be set aside: not saved", fileName));
        }
        const std::vector<uint8_t> cipher = DataPack::encrypt(bytes, m_saveDataKey);
        io::AppDataOutputStream out(fileName);
        out.write(cipher.data(), static_cast<int>(cipher.size()));
        out.close();
        return;
    }
    io::checkRelativePath(fileName);
    const std::string path = io::rootPath(io::getBundleRoot(), resolve(m_app, fileName));
    io::FileOutputStream out(path);
    if (!bytes.empty()) out.write(bytes.data(), static_cast<int>(bytes.size()));
    out.close();
}

void GameLua::loadLuaFileToObject(const std::string& path, lua::LuaTable& target, const std::string& name, bool log,
                                  bool check) {
    try {
        const std::vector<uint8_t> bytes = readDataFile(resolve(m_app, path));
        const char* data = reinterpret_cast<const char*>(bytes.data());
        if (name.empty()) {
            getState()->executeBuffer(data, static_cast<int>(bytes.size()), path, &target);
        } else {
            lua::LuaObject object(getState());
            object.set("gamelua", static_cast<const lua::LuaTable&>(*this));
            getState()->executeBuffer(data, static_cast<int>(bytes.size()), path, &object);
            target.set(name, static_cast<const lua::LuaTable&>(object));
        }
        if (check && target.get<std::string>("filename") != io::PathName(path).getFileName()) throw lang::Exception();
    } catch (const std::exception&) {
        if (log) logUnableToLoad("loadLuaFileToObject", path);
    }
}

void GameLua::loadLuaFile(const std::string& path, const std::string& tableName) {
    try {
        const std::vector<uint8_t> bytes = readDataFile(resolve(m_app, path));
        const char* data = reinterpret_cast<const char*>(bytes.data());
        if (tableName.empty()) {
            getState()->executeBuffer(data, static_cast<int>(bytes.size()), path, this);
        } else {
            lua::LuaTable table(getState());
            getState()->executeBuffer(data, static_cast<int>(bytes.size()), path, &table);
            set(tableName, table);
        }
    } catch (const std::exception&) {
        logUnableToLoad("loadLuaFile", path);
    }
}

void GameLua::updateValues(const std::string& resolvedPath) {
    try {
        const std::vector<uint8_t> bytes = readDataFile(resolvedPath);
        getState()->executeBuffer(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                                  resolvedPath, this);
        call("updateValues");
        m_valuesUpdated = true;
    } catch (const std::exception& e) {
        // The game would run without its rules: say so.
        lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "Unable to run the main script %s: %s", resolvedPath.c_str(), e.what());
    }
}

void GameLua::createStartUpAssets() {
    const std::string path = get<std::string>("scriptPath") + "/blocks.lua";
    loadLuaFileToObject(path, *this, "blockTable", true, false);
    m_blockTable = get<lua::LuaTable>("blockTable");
    call("createStartUpAssets");
    if (audio::AudioOutput* output = m_resources ? m_resources->getAudioOutput() : nullptr) {
        output->setChannelCountLimit(1, 4);
        output->setChannelCountLimit(2, 6);
        output->setChannelCountLimit(3, 3);
        output->setChannelCountLimit(4, 3);
        output->setChannelCountLimit(5, 3);
    }
}
