/*
 * Resolves, reads, builds, saves and removes level files below the bundle root. read, write and
 * removeTemporary first go through fullPath, which checks the name, the resolved path and then the
 * real location of the folder, so a refusal comes before a file is opened or deleted. fromObjects
 * copies chosen fields of the scripts' table into a fresh one by raw access, so no metamethod runs
 * during the copy, and write stores a table as text.
 */
#include "pemberlock/core/LevelFiles.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/framework/App.h"
#include "engine/io/AppFolders.h"
#include "engine/io/BundleInputStream.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/io/FileSystem.h"
#include "engine/io/IOException.h"
#include "engine/io/PathName.h"
#include "engine/io/PrivateFile.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Optional.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/util/DecryptFile.h"

namespace {

std::string resolve(framework::App* app, const std::string& relative) {
    return app ? app->getResourcePath(relative) : relative;
}

// The canonical form of an existing path; empty when it does not resolve.
std::string canonical(const std::string& path) {
    // With a null buffer realpath allocates the result itself, so it has to be freed here after
    // the copy.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return std::string();
    std::string out(real);
    std::free(real);
    return out;
}

// The slash test keeps "/a/bc" from counting as below "/a/b". A path equal to root is not below
// it, which removeTemporary relies on; checkInside allows that case separately.
bool isBelow(const std::string& path, const std::string& root) {
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Refuses a folder that resolves outside root (a link planted in the tree).
void checkInside(const std::string& folder, const std::string& root) {
    const std::string real = canonical(folder);
    if (real.empty()) return;  // missing: nothing can be reached through it
    const std::string realRoot = canonical(root);
    // Both sides are canonical, so a bundle root that is itself reached through a link still
    // matches. A folder that exists while the root does not resolve is refused.
    if (realRoot.empty() || (real != realRoot && !isBelow(real, realRoot)))
        throw io::IOException(lang::Format("Refusing the level folder {0}: it lies outside the bundle", folder));
}

// True when some entry that is not a folder lies below path (links count as
// files and are not followed).
bool holdsFiles(const std::string& path, int depth = 0) {
    if (depth > 64) return true;  // too deep to look through: keep it
    DIR* dir = ::opendir(path.c_str());
    // A folder that cannot be opened counts as holding files, so the caller does not delete what
    // it could not look at.
    if (!dir) return true;
    bool found = false;
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        const std::string child = path + "/" + e->d_name;
        struct stat st;
        // An entry whose lstat fails also counts as a file, for the same reason. Empty subfolders
        // do not count, however they are nested, down to the depth limit.
        if (::lstat(child.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || holdsFiles(child, depth + 1)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Copies objects[key] into level[key] when it has the wanted type. Numbers
// accept what converts to a number, as the scripts' own arithmetic does.
void copyField(lua_State* L, int objects, int level, const char* key, int type) {
    lua_pushstring(L, key);
    lua_rawget(L, objects);
    const bool take = type == LUA_TNUMBER ? lua_isnumber(L, -1) != 0 : lua_type(L, -1) == type;
    if (take) {
        // Stores a real number even when the source holds text: "12" becomes 12. Other types are
        // copied as they are, so a table is shared with the source, not cloned.
        if (type == LUA_TNUMBER) {
            const lua_Number n = lua_tonumber(L, -1);
            lua_pop(L, 1);
            lua_pushnumber(L, n);
        }
        lua_pushstring(L, key);
        // lua_rawset wants the key below its value, so the key pushed last is moved under it.
        lua_insert(L, -2);
        lua_rawset(L, level);
    } else {
        lua_pop(L, 1);
    }
}

// With always set, a missing or non-numeric field is written as 0; otherwise it is left out of the
// target.
void copyNumber(lua_State* L, int from, int to, const char* key, bool always) {
    lua_pushstring(L, key);
    lua_rawget(L, from);
    const bool isNumber = lua_isnumber(L, -1) != 0;
    const lua_Number n = isNumber ? lua_tonumber(L, -1) : 0;
    lua_pop(L, 1);
    if (!isNumber && !always) return;
    lua_pushstring(L, key);
    lua_pushnumber(L, n);
    lua_rawset(L, to);
}

void copyString(lua_State* L, int from, int to, const char* key) {
    lua_pushstring(L, key);
    // The key is pushed twice: lua_rawget replaces the upper copy with the value, and the lower
    // one stays as the key for lua_rawset.
    lua_pushstring(L, key);
    lua_rawget(L, from);
    if (!lua_isstring(L, -1)) {
        lua_pop(L, 1);
        lua_pushstring(L, "");
    } else if (lua_type(L, -1) == LUA_TNUMBER) {
        // lua_tostring converts the value in its stack slot, so the result need not be used: the
        // slot now holds a string.
        lua_tostring(L, -1);  // the number's text, as the scripts would read it
    }
    lua_rawset(L, to);
}

// Saves bytes at path atomically (see LevelFiles::write).
void saveAtomically(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::string temporary;
    FILE* file = io::createUniquePrivateFile(path, ".tmp", temporary);
    if (!file) {
        const int e = errno;
        throw io::IOException(lang::Format("Failed to open {0} for writing with errno {1} ({2})", path,
                                           static_cast<double>(e), std::strerror(e)));
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Each call stands before "&& ok" so that it runs even after an earlier failure; fclose above
    // all must run, or the file would stay open.
    ok = std::fflush(file) == 0 && ok;
    ok = ::fsync(fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    // errno is saved before unlink can change it. If the writing succeeded, the failure was the
    // rename's, and its errno is taken instead.
    int e = errno;
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return;
    if (ok) e = errno;
    ::unlink(temporary.c_str());
    throw io::IOException(lang::Format("Failed to write {0} with errno {1} ({2})", path, static_cast<double>(e),
                                       std::strerror(e)));
}

}  // namespace

std::string LevelFiles::relativePath(framework::App* app, const std::string& name) {
    io::checkRelativePath(name);
    const std::string relative = resolve(app, name + ".lua");
    // The resource path is checked again, since the application may have changed the name that
    // passed the first check.
    io::checkRelativePath(relative);
    return relative;
}

std::string LevelFiles::fullPath(framework::App* app, const std::string& name) {
    const std::string path = io::rootPath(io::getBundleRoot(), relativePath(app, name));
    checkInside(folderOf(path), io::getBundleRoot());
    return path;
}

lua::LuaTable LevelFiles::read(lua::LuaState* state, framework::App* app, const std::string& name,
                               const std::vector<uint8_t>& key) {
    // Called only for its checks, which throw; the stream below takes the relative path.
    fullPath(app, name);
    io::BundleInputStream in(relativePath(app, name));
    const std::vector<uint8_t> payload = util::decryptFile(in, lang::optional<std::vector<uint8_t>>(key), true);
    lua::LuaTable level(state);
    io::ByteArrayInputStream stream(payload.data(), static_cast<int>(payload.size()));
    level.loadScript(&stream);
    const std::string fileName = io::PathName(name + ".lua").getFileName();
    lua_State* L = state->getInterpreter();
    lua::LuaStackGuard guard(L);
    level.push();
    lua_pushstring(L, "filename");
    lua_rawget(L, -2);
    // The type is tested first, so a number is not accepted as text. A level named "pack/a1" must
    // hold "a1.lua", without the folder.
    if (lua_type(L, -1) != LUA_TSTRING || level.get<std::string>("filename") != fileName)
        throw lang::Exception(lang::Format("The level {0} does not name its file {1}", name, fileName));
    return level;
}

lua::LuaTable LevelFiles::fromObjects(lua::LuaState* state, const lua::LuaTable& objects) {
    lua::LuaTable level(state);
    lua_State* L = state->getInterpreter();
    lua::LuaStackGuard guard(L);
    if (!lua_checkstack(L, 12)) throw lua::LuaException(lang::Format("Lua stack overflow saving a level"));
    objects.push();
    // Absolute indexes stay valid while the copying below pushes and pops.
    const int from = lua_gettop(L);
    level.push();
    const int to = lua_gettop(L);
    // When objects is not a table the level stays empty, without even a "world".
    if (lua_type(L, from) != LUA_TTABLE) return level;
    static const struct {
        const char* key;
        int type;
    } fields[] = {
        {"theme", LUA_TSTRING},          {"projectileCameraData", LUA_TTABLE},
        {"castleCameraData", LUA_TTABLE}, {"BoomBoxSpawnRect", LUA_TTABLE},
        {"physicsToWorld", LUA_TNUMBER},  {"joints", LUA_TTABLE},
        {"counts", LUA_TTABLE},           {"doNotWaitForMovingObjects", LUA_TBOOLEAN},
        {"themeSprites", LUA_TTABLE},     {"levelParticles", LUA_TTABLE},
        {"worldGravity", LUA_TNUMBER},    {"waterLevel", LUA_TNUMBER},
        {"water", LUA_TTABLE},
    };
    for (const auto& f : fields) copyField(L, from, to, f.key, f.type);

    // This key and the new table stay on the stack until the last lua_rawset puts them into the
    // level, so "world" is present even when the source has none.
    lua_pushstring(L, "world");
    lua_newtable(L);
    const int world = lua_gettop(L);
    lua_pushstring(L, "world");
    lua_rawget(L, from);
    const int source = lua_gettop(L);
    if (lua_type(L, source) == LUA_TTABLE) {
        lua_pushnil(L);
        while (lua_next(L, source) != 0) {
            // key at -2, value at -1
            if (lua_type(L, -1) == LUA_TTABLE) {
                const int entry = lua_gettop(L);
                // lua_next needs the original key for its next step, so a copy serves as the key
                // in the new world. Entries that are not tables are skipped.
                lua_pushvalue(L, -2);
                lua_newtable(L);
                const int out = lua_gettop(L);
                copyNumber(L, entry, out, "angle", true);
                copyNumber(L, entry, out, "x", true);
                copyNumber(L, entry, out, "y", true);
                copyString(L, entry, out, "name");
                copyString(L, entry, out, "definition");
                copyNumber(L, entry, out, "owner", false);
                copyNumber(L, entry, out, "startNumber", false);
                lua_rawset(L, world);
            }
            // Drops the value and leaves the key on top, as lua_next expects.
            lua_pop(L, 1);
        }
    }
    // Removes the source world, leaving the key and the new table on top for lua_rawset.
    lua_pop(L, 1);
    lua_rawset(L, to);
    return level;
}

void LevelFiles::write(framework::App* app, const std::string& name, const lua::LuaTable& level) {
    const std::string path = fullPath(app, name);
    io::ByteArrayOutputStream text;
    level.writeLua(&text, 0, false);
    saveAtomically(path, *text.getBuffer());
}

void LevelFiles::removeTemporary(framework::App* app, const std::string& name) {
    if (name.find("temp") == std::string::npos)
        throw lang::Exception(
            lang::Format("Attempted to remove level {0} that apparently isn't temporary.", name));
    const std::string path = fullPath(app, name);
    // removeFile takes whole trees: only a file (or a link) is a level.
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw io::IOException(lang::Format("Failed to remove {0}: it is a folder, not a level", path));
    io::removeFile(path);

    const std::string folder = folderOf(path);
    const std::string levels = io::rootPath(io::getBundleRoot(), resolve(app, std::string()));
    const std::string realFolder = canonical(folder);
    const std::string realLevels = canonical(levels);
    // Comparing canonical paths sees through links. If either path does not resolve, or the folder
    // is the resource folder itself, the folder is kept.
    if (realFolder.empty() || realLevels.empty() || !isBelow(realFolder, realLevels)) return;
    // Empty subfolders do not hold the folder back; they are removed with it.
    if (!holdsFiles(folder)) io::removeFile(folder);
}
