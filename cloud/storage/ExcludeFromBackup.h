#pragma once

#include <string>

namespace qcs {

// Marks a file of the app-data folder (relativePath below its root) as left
// out of the device backup; true when the mark was set. This platform has no
// device backup, so there is no mark to set: it answers false and does
// nothing, as on a system without the backup key. Never throws; callers
// ignore the result.
bool excludeFromBackup(const std::string& relativePath);

}  // namespace qcs
