#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"

namespace framework {
class App;
}

// Level files of the bundle: NAME is found at the application's resource
// path of NAME + ".lua" below the bundle root.
//
// Names come from the scripts (and from the editor's text fields): a name
// with a NUL byte, a ".." segment or an absolute form is refused before any
// file is touched, and so is a path whose folder resolves (through links)
// outside the bundle.
class LevelFiles {
public:
    // The level's path relative to the bundle root. Throws io::IOException
    // for a name that would leave it.
    static std::string relativePath(framework::App* app, const std::string& name);
    // The same as a full path, its folder checked to lie inside the bundle
    // when it exists.
    static std::string fullPath(framework::App* app, const std::string& name);

    // Reads the level file: decrypted with key (its size choosing the AES
    // key length), entry 0 of the 7z archive run as a text-only data chunk
    // (with the data limits) into a new table, which must name the file
    // itself in its "filename". Throws on any failure; nothing outside the
    // returned table is changed.
    static lua::LuaTable read(lua::LuaState* state, framework::App* app, const std::string& name,
                              const std::vector<uint8_t>& key);

    // The table saveLevel writes, copied from the scripts' "objects".
    static lua::LuaTable fromObjects(lua::LuaState* state, const lua::LuaTable& objects);
    // Writes the table as plain saved-table text at the level's path. The
    // text is made first (a table that cannot be written leaves the file
    // alone), then saved atomically: a new private file beside the target,
    // synced and renamed over it, so a crash or a full disk keeps the old
    // level and a link planted at the name is replaced, never followed.
    static void write(framework::App* app, const std::string& name, const lua::LuaTable& level);

    // Removes the temporary level NAME (the name must contain "temp"), then
    // its folder when no file is left below it. The folder is never the
    // resource folder itself, nor anything above it.
    static void removeTemporary(framework::App* app, const std::string& name);
};
