#pragma once

#include <cstdint>
#include <string>

#include "cloud/core/HttpDataWriter.h"
#include "cloud/core/Sha1.h"
#include "engine/io/OutputStream.h"
#include "engine/lang/Ptr.h"
#include "engine/net/HttpRequest.h"

namespace qcs {

// The target of one asset download's write function. The bytes go to the
// stream (the copy's temporary file, through qcs::HttpDataWriter) and into
// a SHA-1 digest, up to the record's size; bytes beyond it are counted and
// dropped, so an answer longer than announced never fills the disk. The
// object must outlive the transfer that writes to it.
class AssetFileWriter {
public:
    AssetFileWriter(lang::Ptr<io::OutputStream> stream, uint32_t size);

    // A failing stream returns 0, which cancels the transfer.
    unsigned long write(const char* data, unsigned long length);
    net::HttpRequest::WriteFunction function() { return net::HttpRequest::WriteFunction(this, &AssetFileWriter::write); }

    // Every byte received, those beyond the size too.
    uint64_t received() const { return m_received; }
    // Whether the bytes written have this SHA-1 digest (40 hex digits, either case).
    bool matchesSha1(const std::string& hexDigest);

    // Whether a record's hash is a SHA-1 digest of the file: 40 hex digits.
    static bool isSha1Digest(const std::string& hash);

private:
    HttpDataWriter m_writer;
    Sha1 m_digest;
    uint32_t m_size;
    uint64_t m_received = 0;
};

}  // namespace qcs
