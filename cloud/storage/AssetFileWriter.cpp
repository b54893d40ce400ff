/*
 * Passes a download's bytes to a stream and a digest while counting them. After the transfer, the
 * count and the digest tell the caller whether the copy is whole.
 */
#include "cloud/storage/AssetFileWriter.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "engine/util/BaseN.h"

namespace qcs {

AssetFileWriter::AssetFileWriter(lang::Ptr<io::OutputStream> stream, uint32_t size) : m_size(size) {
    m_writer.stream = std::move(stream);
}

unsigned long AssetFileWriter::write(const char* data, unsigned long length) {
    // With size 10 and 8 bytes received, a block of 5 keeps 2 and the count becomes 13. The
    // comparison stops the unsigned subtraction from wrapping.
    const uint64_t room = m_received < m_size ? m_size - m_received : 0;
    const unsigned long kept = static_cast<unsigned long>(std::min<uint64_t>(room, length));
    if (kept > 0) {
        if (m_writer.writeFunc(data, kept) != kept) return 0;
        m_digest.update(data, kept);
    }
    m_received += length;
    return length;
}

bool AssetFileWriter::matchesSha1(const std::string& hexDigest) {
    // Finishing a copy leaves the running digest open for more writes.
    Sha1 copy = m_digest;
    copy.final();
    const std::string mine = util::Hex::encode(copy.getHash());
    if (mine.size() != hexDigest.size()) return false;
    for (size_t i = 0; i < mine.size(); ++i)
        if (mine[i] != std::toupper(static_cast<unsigned char>(hexDigest[i]))) return false;
    return true;
}

bool AssetFileWriter::isSha1Digest(const std::string& hash) {
    return hash.size() == 2 * Sha1::DIGEST_BYTES &&
           std::all_of(hash.begin(), hash.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace qcs
