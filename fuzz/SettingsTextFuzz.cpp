// The cloud save's settings text as the storage hands it back: any bytes.
// The reader either refuses them with its own error or gives a table; that
// table, written as settings text again, must read back. The lenient reader
// takes any of them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"
#include "pemberlock/online/CloudSync.h"
#include "pemberlock/online/SettingsTextReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // What of any text reads: it never refuses a text within the size bound,
    // and a text that reads whole reads the same and skips nothing.
    int skipped = 0;
    std::string first;
    SettingsTextReader::Value readable;
    try {
        readable = SettingsTextReader::parseReadable(text, skipped, first);
    } catch (const SettingsTextReader::Error&) {
        std::abort();
    }
    SettingsTextReader::Value value;
    try {
        value = SettingsTextReader::parse(text);
    } catch (const SettingsTextReader::Error&) {
        return 0;
    }
    if (skipped != 0 || readable.entries.size() != value.entries.size()) std::abort();
    lua::LuaState state;
    const lua::LuaTable table = SettingsTextReader::toLua(&state, value);
    std::string again;
    try {
        again = CloudSync::settingsText(table);
    } catch (const lua::LuaException&) {
        // Deeper than the writer goes: refused on writing, never lost silently.
        return 0;
    }
    try {
        SettingsTextReader::parse(again);
    } catch (const SettingsTextReader::Error&) {
        std::abort();
    }
    return 0;
}
