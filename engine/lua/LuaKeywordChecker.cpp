/*
 * Accepts a key as a bare name when it starts with an ASCII letter or underscore, continues with
 * those or digits, and is missing from a table of reserved words that is built once, on the first
 * call.
 */
#include "engine/lua/LuaKeywordChecker.h"

namespace lua {

namespace {

// Ranges are compared directly because isalpha depends on the locale.
bool isLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

LuaKeywordChecker::LuaKeywordChecker() {
    static const char* const keywords[] = {"and", "break",    "do",     "else", "elseif", "end",   "false",
                                           "for", "function", "if",     "in",   "local",  "nil",   "not",
                                           "or",  "repeat",   "return", "then", "true",   "until", "while"};
    for (const char* word : keywords) this->keywords[word] = true;
}

bool LuaKeywordChecker::isValidKeyName(const char* key) {
    static const LuaKeywordChecker checker;
    if (key == nullptr || *key == 0) return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(key);
    // "x1" passes, "1x" stops here, and "end" is refused at the final lookup.
    if (!isLetter(*p)) return false;
    for (++p; *p; ++p) {
        if (!isLetter(*p) && !isDigit(*p)) return false;
    }
    return checker.keywords.find(key) == checker.keywords.end();
}

}  // namespace lua
