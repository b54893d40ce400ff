#pragma once

#include <string>
#include <vector>

#include "engine/io/DirEntry.h"

namespace io {

// The files (kinds bit 0) and folders (kinds bit 1) under base that match a
// "/"-separated pattern whose components may hold "*" wildcards, such as
// "levels/*/data.json"; names are relative to base. With recursive, the
// pattern is also applied inside every sub-folder of base (depth first).
// Only "*" is a wildcard: "?" and "[" in a pattern, and every character of
// base and of the folders found, match themselves.
std::vector<DirEntry> findFiles(const std::string& base, const std::string& pattern, int kinds,
                                bool recursive);

// Appends the entries of base/folder that match one name pattern.
void listDirectory(const std::string& base, const std::string& folder, const std::string& namePattern,
                   int kinds, std::vector<DirEntry>& out);

}  // namespace io
