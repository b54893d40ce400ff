/*
 * Ignores the path and reports that no mark was set.
 */
#include "cloud/storage/ExcludeFromBackup.h"

namespace qcs {

bool excludeFromBackup(const std::string& relativePath) {
    (void)relativePath;
    return false;
}

}  // namespace qcs
