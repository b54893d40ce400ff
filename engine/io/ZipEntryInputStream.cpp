#include "engine/io/ZipEntryInputStream.h"

namespace io {

ZipEntryInputStream::ZipEntryInputStream(const std::string& name, const std::vector<char>& bytes)
    : ByteArrayInputStream(bytes.data(), static_cast<int>(bytes.size())), m_name(name) {}

std::string ZipEntryInputStream::toString() {
    return m_name;
}

}  // namespace io
