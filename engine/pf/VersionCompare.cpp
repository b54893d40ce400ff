/*
 * Orders version texts by walking both together: digit runs compare as numbers of any length,
 * other characters by byte value, and a text that runs out first is the smaller, so "1.0" comes
 * after "1".
 */
#include "engine/pf/VersionCompare.h"

#include <cctype>

namespace pf {

namespace {

bool digit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

int compareVersions(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            // Leading zeros carry no value; then the longer run is the larger.
            while (i < a.size() && a[i] == '0') ++i;
            while (j < b.size() && b[j] == '0') ++j;
            size_t ei = i, ej = j;
            while (ei < a.size() && digit(a[ei])) ++ei;
            while (ej < b.size() && digit(b[ej])) ++ej;
            // "1.10" against "1.9" compares lengths 2 and 1, giving 1; a zero's run is empty here,
            // so it ranks below any other number.
            if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;
            int c = a.compare(i, ei - i, b, j, ej - j);
            if (c != 0) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace pf
