/*
 * Loads effect files from the bundle and falls back on texts compiled into the engine, which are
 * looked up by bare file name in a map built from a generated array.
 */
#include "engine/gr/BuiltinEffects.h"

#include <map>

#include "engine/gr/EffectReader.h"
#include "engine/io/IOException.h"
#include "engine/io/PathName.h"

namespace gr {

namespace builtin_effects {
// Generated from engine/gr/effects/ by the build: pairs of file name and text.
extern const char* const kFiles[][2];
extern const int kFileCount;
}  // namespace builtin_effects

namespace {

const std::map<std::string, std::string>& table() {
    // Built on first use and not changed afterwards, so the pointers that find returns stay valid
    // while the program runs.
    static const std::map<std::string, std::string> files = [] {
        std::map<std::string, std::string> m;
        for (int i = 0; i < builtin_effects::kFileCount; ++i)
            m.emplace(builtin_effects::kFiles[i][0], builtin_effects::kFiles[i][1]);
        return m;
    }();
    return files;
}

}  // namespace

const std::string* BuiltinEffects::find(const std::string& fileName) {
    auto it = table().find(fileName);
    return it == table().end() ? nullptr : &it->second;
}

std::vector<std::string> BuiltinEffects::names() {
    std::vector<std::string> out;
    for (const auto& [name, text] : table()) out.push_back(name);
    return out;
}

std::string BuiltinEffects::load(const std::string& path) {
    try {
        return EffectReader::readBundleFile(path);
    } catch (const io::IOException&) {
        // The directory is dropped for this lookup. Without a built-in text the bundle's own
        // exception goes on to the caller.
        if (const std::string* text = find(io::PathName(path).getFileName())) return *text;
        throw;
    }
}

}  // namespace gr
