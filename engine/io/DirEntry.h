#pragma once

#include <cstdint>
#include <string>

namespace io {

// One result of io::findFiles.
struct DirEntry {
    static constexpr int32_t FILE = 1;
    static constexpr int32_t DIRECTORY = 2;

    // Relative to the base folder: components joined with "/", no leading
    // or trailing "/".
    std::string name;
    // FILE (anything that is not a folder) or DIRECTORY.
    int32_t kind = FILE;

    bool operator==(const DirEntry& o) const { return name == o.name && kind == o.kind; }
};

}  // namespace io
