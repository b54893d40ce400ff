// The cloud save's settings text as the storage hands it back: any bytes.
// The reader either refuses them with its own error or gives a table; that
// table, written as settings text again, must read back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"
#include "pemberlock/online/CloudSync.h"
#include "pemberlock/online/SettingsTextReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    SettingsTextReader::Value value;
    try {
        value = SettingsTextReader::parse(text);
    } catch (const SettingsTextReader::Error&) {
        return 0;
    }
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
