/*
 * Checks a name part by part between slashes, so "a/../b" fails while "a..b/c" passes, because a
 * part must equal ".." exactly.
 */
#include "cloud/storage/AssetName.h"

namespace qcs {

bool isValidAssetName(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    if (name.find('\0') != std::string::npos || name.find('\\') != std::string::npos) return false;
    size_t start = 0;
    for (;;) {
        const size_t end = name.find('/', start);
        if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

}  // namespace qcs
