/*
 * Orders the gathered script functions by number on a copy, so m_functions keeps its order; equal
 * numbers stay as they were added.
 */
#include "pemberlock/core/LuaApi.h"

#include <algorithm>

#include "engine/lang/Exception.h"

std::vector<LuaApi::Function> LuaApi::sorted() const {
    std::vector<Function> all = m_functions;
    std::stable_sort(all.begin(), all.end(), [](const Function& a, const Function& b) { return a.number < b.number; });
    return all;
}

void notBuiltYet(const char* name) {
    throw lang::Exception(lang::Format("{0} is not built yet", std::string(name)));
}
