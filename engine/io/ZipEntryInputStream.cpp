/*
 * Backs an unpacked archive entry with an in-memory byte stream that reports the entry's name as
 * its text, from bytes either copied or moved in.
 */
#include "engine/io/ZipEntryInputStream.h"

#include <utility>

namespace io {

ZipEntryInputStream::ZipEntryInputStream(const std::string& name, const std::vector<char>& bytes)
    : ByteArrayInputStream(bytes.data(), static_cast<int>(bytes.size())), m_name(name) {}

ZipEntryInputStream::ZipEntryInputStream(const std::string& name, std::vector<unsigned char>&& bytes)
    : ByteArrayInputStream(std::move(bytes)), m_name(name) {}

std::string ZipEntryInputStream::toString() {
    return m_name;
}

}  // namespace io
