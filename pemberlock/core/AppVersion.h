#pragma once

#include <cstdint>
#include <string>

// The application's version: major, minor, change.
struct AppVersion {
    int32_t major = 0;
    int32_t minor = 0;
    int32_t change = 0;
};

// Reads the game's version text "1.7.0"; false, and out untouched, unless
// all three numbers were read.
bool getAppVersion(AppVersion& out);
// Parses "%d.%d.%d" the same way; used by getAppVersion.
bool parseAppVersion(const char* text, AppVersion& out);
// 1 when a is newer than b, -1 when older, 0 when equal (numbers, not text).
int compareVersion(const AppVersion& a, const AppVersion& b);
// The name the rating prompt's texts carry.
std::string getAppDisplayName();
