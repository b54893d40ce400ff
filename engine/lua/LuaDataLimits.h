#pragma once

#include <cstddef>
#include <cstdint>

namespace lua {

// How far a data chunk (a save, a level, settings read as Lua) may go: the
// interpreter instructions it may run and the memory it may add to the
// interpreter, compiling included. Data files hold table constructors and
// assignments, which need a small share of either; a chunk that loops or
// builds without end meets one of them. 0 lifts a bound.
struct LuaDataLimits {
    static constexpr int64_t DEFAULT_INSTRUCTIONS = 50'000'000;
    static constexpr size_t DEFAULT_MEMORY = size_t(128) << 20;

    int64_t instructions = DEFAULT_INSTRUCTIONS;
    size_t memory = DEFAULT_MEMORY;
};

}  // namespace lua
