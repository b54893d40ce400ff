// Script data files from any source. The first byte chooses:
// - even: the rest is loaded as a data chunk into an empty table (bounded in
//   instructions and memory); whatever it leaves must be written as Lua
//   source that loads again;
// - odd: the rest is cut into key and value strings of every byte value,
//   stored in a nested table, written and read back; every entry must come
//   back with the same bytes.
// Only lua::LuaException may leave loading or writing.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/lua/LuaDataLimits.h"
#include "engine/lua/LuaException.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"

namespace {

// Small bounds, so that a runaway chunk ends quickly.
lua::LuaDataLimits fuzzLimits() {
    lua::LuaDataLimits limits;
    limits.instructions = 200000;
    limits.memory = 64u << 20;
    return limits;
}

std::string writeTable(const lua::LuaTable& table) {
    io::ByteArrayOutputStream out;
    table.writeLua(&out, 0, false);
    const std::vector<unsigned char>& bytes = *out.getBuffer();
    return std::string(bytes.begin(), bytes.end());
}

lua::LuaTable readTable(lua::LuaState& state, const std::string& text, const lua::LuaDataLimits& limits) {
    lua::LuaTable table(&state);
    io::ByteArrayInputStream in(text.data(), static_cast<int>(text.size()));
    table.loadScript(&in, limits);
    return table;
}

void loadData(lua::LuaState& state, const std::string& chunk) {
    std::string text;
    try {
        text = writeTable(readTable(state, chunk, fuzzLimits()));
    } catch (const lua::LuaException&) {
        return;  // refused, failed or runaway data
    }
    // Reading back what was written is held only to the default bounds.
    try {
        readTable(state, text, lua::LuaDataLimits());
    } catch (const lua::LuaException&) {
        // The writer made source that does not load.
        std::abort();
    }
}

void roundTrip(lua::LuaState& state, const uint8_t* data, size_t size) {
    std::map<std::string, std::string> expected;
    lua::LuaTable outer(&state);
    lua::LuaTable nested(&state);
    outer.set<lua::LuaTable>("nested", nested);
    size_t at = 0;
    while (at < size) {
        size_t keyLength = data[at++] % 16;
        std::string key(reinterpret_cast<const char*>(data + at), std::min(keyLength, size - at));
        at += key.size();
        size_t valueLength = at < size ? data[at++] % 32 : 0;
        std::string value(reinterpret_cast<const char*>(data + at), std::min(valueLength, size - at));
        at += value.size();
        nested.set<std::string>(key, value);
        expected[key] = value;
    }
    lua::LuaTable back = readTable(state, writeTable(outer), lua::LuaDataLimits()).get<lua::LuaTable>("nested");
    if (back.countEntries() != static_cast<int>(expected.size())) std::abort();
    for (const auto& [key, value] : expected) {
        if (back.get<std::string>(key) != value) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    lua::LuaState state;
    if (data[0] % 2 == 0) {
        loadData(state, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    } else {
        roundTrip(state, data + 1, size - 1);
    }
    return 0;
}
