#pragma once

#include <cstdint>

#include "engine/io/OutputStream.h"
#include "engine/lang/Ptr.h"

namespace qcs {

// The target of an HTTP write function: every received piece of a download
// goes to the stream. Its user sets the stream, and the limit when there is one.
class HttpDataWriter {
public:
    lang::Ptr<io::OutputStream> stream;
    uint64_t bytesWritten = 0;
    // The most bytes taken; 0: no limit.
    uint64_t limit = 0;
    // Set when a piece went beyond the limit.
    bool tooLarge = false;

    // Writes the piece and returns length; when the stream fails, logs "Write
    // failed: ..." (tag "HttpDataWriter") and returns 0, which cancels the
    // transfer. A piece that would take the body beyond the limit is not
    // written: it sets tooLarge and cancels the transfer the same way.
    unsigned long writeFunc(const char* data, unsigned long length);
};

}  // namespace qcs
