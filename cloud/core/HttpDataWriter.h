#pragma once

#include <cstdint>

#include "engine/io/OutputStream.h"
#include "engine/lang/Ptr.h"

namespace qcs {

// The target of an HTTP write function: every received piece of a download
// goes to the stream. Its user sets both fields.
class HttpDataWriter {
public:
    lang::Ptr<io::OutputStream> stream;
    uint32_t bytesWritten = 0;

    // Writes the piece and returns length; when the stream fails, logs "Write
    // failed: ..." (tag "HttpDataWriter") and returns 0, which cancels the
    // transfer.
    unsigned long writeFunc(const char* data, unsigned long length);
};

}  // namespace qcs
