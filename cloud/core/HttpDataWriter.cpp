/*
 * Passes body pieces on to a stream and counts their bytes, refusing a piece that would take the
 * total over the limit. A refused or failed piece returns 0 instead of its length.
 */
#include "cloud/core/HttpDataWriter.h"

#include <algorithm>
#include <climits>
#include <exception>

#include "engine/lang/Log.h"

namespace qcs {

unsigned long HttpDataWriter::writeFunc(const char* data, unsigned long length) {
    // Testing bytesWritten > limit first keeps the unsigned subtraction from wrapping. With limit
    // 100 and 90 bytes written, a piece of 10 passes and one of 11 is refused whole; limit 0 turns
    // the check off.
    if (limit > 0 && (bytesWritten > limit || length > limit - bytesWritten)) {
        tooLarge = true;
        lang::log::write("HttpDataWriter", __FILE__, "writeFunc", __LINE__, lang::log::LEVEL_ERROR,
                         "Write failed: the body is larger than %llu bytes", static_cast<unsigned long long>(limit));
        return 0;
    }
    try {
        // The stream takes int counts; a piece is never that large, but stay exact if it is.
        for (unsigned long done = 0; done < length;) {
            const int part = static_cast<int>(std::min<unsigned long>(length - done, INT_MAX));
            stream->write(data + done, part);
            done += static_cast<unsigned long>(part);
        }
        // Reached only when the whole piece was written, so a throw midway leaves the count as it
        // was.
        bytesWritten += static_cast<uint64_t>(length);
        return length;
    } catch (const std::exception& e) {
        lang::log::write("HttpDataWriter", __FILE__, "writeFunc", __LINE__, lang::log::LEVEL_ERROR,
                         "Write failed: %s", e.what());
        return 0;
    }
}

}  // namespace qcs
