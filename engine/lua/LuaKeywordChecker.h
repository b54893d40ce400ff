#pragma once

#include <map>
#include <string>

namespace lua {

// Decides whether a table key can be written as a bare name in Lua source.
class LuaKeywordChecker {
public:
    LuaKeywordChecker();

    // True when key is an ASCII identifier that is not a reserved word.
    static bool isValidKeyName(const char* key);

private:
    std::map<std::string, bool> keywords;
};

}  // namespace lua
