#pragma once

#include <string>
#include <vector>

#include "engine/io/ByteArrayInputStream.h"

namespace io {

// One archive entry unpacked into memory; independent of its archive.
class ZipEntryInputStream : public ByteArrayInputStream {
public:
    ZipEntryInputStream(const std::string& name, const std::vector<char>& bytes);
    // Takes the extracted bytes over instead of copying them.
    ZipEntryInputStream(const std::string& name, std::vector<unsigned char>&& bytes);

    // The entry's name.
    std::string toString() override;

private:
    std::string m_name;
};

}  // namespace io
