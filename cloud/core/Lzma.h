#pragma once

#include <cstddef>
#include <string>

namespace qcs {

// LZMA records: the stand-alone LZMA layout with the length always present.
//   0  5 bytes  properties (lc/lp/pb byte, dictionary size 32-bit LE)
//   5  8 bytes  length of the text: 32-bit LE, then four zero bytes
//  13  rest     the LZMA stream, ended by the end marker
// The encoder uses level 5 with a 16384-byte dictionary, so a record begins
// 5D 00 40 00 00.

// The longest text a record may state; records come from servers. The text
// grows as it is decoded, never beyond what the record states.
constexpr size_t LZMA_MAX_TEXT_BYTES = size_t(32) << 20;
// The error code of a record that cannot be read: server data that cannot be
// read, as for the storage answers these records arrive in.
constexpr int LZMA_RECORD_ERROR = -2;

// The record of text; throws qcs::CloudServiceException (-1) when the
// encoder fails (out of memory) or text is longer than LZMA_MAX_TEXT_BYTES.
std::string lzmaCompress(const std::string& text);
// The text of a record. A record shorter than its header, one that states
// more than LZMA_MAX_TEXT_BYTES, has bad properties, is damaged or cut
// short, does not end with the end marker exactly at the stated length, or
// has bytes after it, throws qcs::CloudServiceException (LZMA_RECORD_ERROR).
std::string lzmaDecompress(const std::string& record);

}  // namespace qcs
