#pragma once

#include <cstdint>

#include "engine/lang/Converter.h"

namespace lang {

// The table-free codec for single bytes, UTF-8, UTF-16 and UTF-32. It holds
// only the encoding, so it is cheap to make on the stack per conversion.
// Malformed input is reported per unit so that callers can skip it.
class UTFConverter : public Converter {
public:
    enum Encoding {
        ENCODING_SINGLE_BYTE = 1,  // decodes any byte, encodes only ASCII
        ENCODING_UTF8 = 2,
        ENCODING_UTF16 = 3,  // the processor's byte order; kept as 4 or 5
        ENCODING_UTF16BE = 4,
        ENCODING_UTF16LE = 5,
        ENCODING_UTF32 = 6,  // the processor's byte order; kept as 7 or 8
        ENCODING_UTF32BE = 7,
        ENCODING_UTF32LE = 8,
    };

    // Any other value is kept, and every call then fails.
    explicit UTFConverter(int encoding);

    int getEncoding() const { return m_encoding; }

    // UTF-8: a stray continuation byte, a lead byte of more than four bytes,
    // a sequence cut by the end or by a byte that is not a continuation byte
    // fails with 1 byte used, so the bytes after it are read again. UTF-16: a
    // high surrogate not followed by a low one fails with 2 bytes used; a lone
    // low surrogate is read as it is.
    int decode(const std::uint8_t* begin, const std::uint8_t* end, int& bytesUsed,
               std::int32_t& codePoint) const override;

    // Negative code points always fail; UTF-8 takes up to 0x1FFFFF, UTF-16 up
    // to 0x10FFFF.
    int encode(std::uint8_t* begin, std::uint8_t* end, int& bytesWritten,
               std::int32_t codePoint) const override;

private:
    int m_encoding;
};

}  // namespace lang
