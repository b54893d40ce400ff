/*
 * Reads versions as three numbers and compares them from major down, the first difference
 * deciding.
 */
#include "pemberlock/core/AppVersion.h"

#include <cstdio>

bool parseAppVersion(const char* text, AppVersion& out) {
    AppVersion v;
    // "1.7" yields two numbers and fails; text after the third number is ignored.
    if (std::sscanf(text, "%d.%d.%d", &v.major, &v.minor, &v.change) != 3) return false;
    out = v;
    return true;
}

bool getAppVersion(AppVersion& out) {
    return parseAppVersion("1.7.0", out);
}

int compareVersion(const AppVersion& a, const AppVersion& b) {
    if (&a == &b) return 0;
    const int32_t left[3] = {a.major, a.minor, a.change};
    const int32_t right[3] = {b.major, b.minor, b.change};
    for (int i = 0; i < 3; ++i) {
        // 1.10.0 beats 1.9.5, as 10 > 9 settles it.
        if (left[i] > right[i]) return 1;
        if (left[i] < right[i]) return -1;
    }
    return 0;
}

std::string getAppDisplayName() {
    return "Pemberlock Free";
}
