/*
 * Decodes or encodes one code point per call, choosing the format by the stored encoding. Both
 * directions return 1 on success and 0 on failure, and report the bytes consumed or produced
 * through a reference. A caller walks a buffer by advancing its pointer by that count. The 16-bit
 * and 32-bit formats share helpers that assemble units byte by byte, so buffers need no alignment
 * and the processor's own byte order matters only in the constructor.
 */
#include "engine/lang/UTFConverter.h"

#include <bit>

namespace lang {

namespace {

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

std::uint32_t read16(const std::uint8_t* p, bool bigEndian) {
    return bigEndian ? (std::uint32_t(p[0]) << 8 | p[1]) : (std::uint32_t(p[1]) << 8 | p[0]);
}

void write16(std::uint8_t* p, std::uint32_t unit, bool bigEndian) {
    const std::uint8_t hi = static_cast<std::uint8_t>(unit >> 8);
    const std::uint8_t lo = static_cast<std::uint8_t>(unit);
    p[0] = bigEndian ? hi : lo;
    p[1] = bigEndian ? lo : hi;
}

std::uint32_t read32(const std::uint8_t* p, bool bigEndian) {
    std::uint32_t v = 0;
    // i counts from the most significant byte; for little-endian data that byte is at p[3], hence
    // the index 3 - i.
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(p[bigEndian ? i : 3 - i]) << (8 * (3 - i));
    return v;
}

void write32(std::uint8_t* p, std::uint32_t v, bool bigEndian) {
    for (int i = 0; i < 4; ++i) p[bigEndian ? i : 3 - i] = static_cast<std::uint8_t>(v >> (8 * (3 - i)));
}

}  // namespace

UTFConverter::UTFConverter(int encoding) : m_encoding(encoding) {
    // Resolving the native variants here means decode and encode only have to handle explicit byte
    // orders.
    if (encoding == ENCODING_UTF16) m_encoding = kLittleEndian ? ENCODING_UTF16LE : ENCODING_UTF16BE;
    if (encoding == ENCODING_UTF32) m_encoding = kLittleEndian ? ENCODING_UTF32LE : ENCODING_UTF32BE;
}

// On failure codePoint is left as it was. A bytesUsed of 0 means that fewer bytes remain than one
// unit takes; a malformed unit reports its own size, so the caller can step over it.
int UTFConverter::decode(const std::uint8_t* begin, const std::uint8_t* end, int& bytesUsed,
                         std::int32_t& codePoint) const {
    const std::ptrdiff_t n = end - begin;
    switch (m_encoding) {
        case ENCODING_SINGLE_BYTE:
            if (n < 1) {
                bytesUsed = 0;
                return 0;
            }
            codePoint = begin[0];
            bytesUsed = 1;
            return 1;

        case ENCODING_UTF8: {
            if (n < 1) {
                bytesUsed = 0;
                return 0;
            }
            const std::uint8_t lead = begin[0];
            // Set before the checks, so each failure below consumes the lead byte alone.
            bytesUsed = 1;
            if (lead < 0x80) {
                codePoint = lead;
                return 1;
            }
            if (lead < 0xC0) return 0;  // a continuation byte where a lead was expected
            // k is the number of continuation bytes the lead announces; 4 stands for leads from
            // 0xF8 up, which are rejected next.
            const int k = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : 4;
            if (k > 3 || n < k + 1) return 0;
            // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for k of 1, 2 or 3. For
            // E2 82 AC, k is 2 and value goes 0x2, 0x82, 0x20AC.
            std::uint32_t value = lead & (0x3Fu >> k);
            for (int i = 1; i <= k; ++i) {
                // A sequence cut short must not swallow the characters after it.
                if ((begin[i] & 0xC0) != 0x80) return 0;
                value = value << 6 | (begin[i] & 0x3Fu);
            }
            codePoint = static_cast<std::int32_t>(value);
            bytesUsed = k + 1;
            return 1;
        }

        case ENCODING_UTF16BE:
        case ENCODING_UTF16LE: {
            const bool big = m_encoding == ENCODING_UTF16BE;
            if (n < 2) {
                bytesUsed = 0;
                return 0;
            }
            const std::uint32_t u = read16(begin, big);
            bytesUsed = 2;
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (n < 4) return 0;
                const std::uint32_t w = read16(begin + 2, big);
                // A lone high surrogate is skipped alone, so the unit after it survives.
                if (w < 0xDC00 || w > 0xDFFF) return 0;
                // Each surrogate carries ten bits of the offset from 0x10000: D83D DE00 gives 0x3D
                // * 0x400 + 0x200 + 0x10000 = 0x1F600.
                codePoint = static_cast<std::int32_t>((u - 0xD800) * 0x400 + (w - 0xDC00) + 0x10000);
                bytesUsed = 4;
                return 1;
            }
            codePoint = static_cast<std::int32_t>(u);
            return 1;
        }

        case ENCODING_UTF32BE:
        case ENCODING_UTF32LE:
            if (n < 4) {
                bytesUsed = 0;
                return 0;
            }
            // No range check is made; a unit with the top bit set comes out negative, which encode
            // then refuses.
            codePoint = static_cast<std::int32_t>(read32(begin, m_encoding == ENCODING_UTF32BE));
            bytesUsed = 4;
            return 1;

        default:
            // An unknown encoding leaves bytesUsed untouched, so the caller should initialise it.
            return 0;
    }
}

// Room is checked before anything is stored, so a failed call writes no bytes and reports 0
// written.
int UTFConverter::encode(std::uint8_t* begin, std::uint8_t* end, int& bytesWritten,
                         std::int32_t codePoint) const {
    const std::ptrdiff_t room = end - begin;
    bytesWritten = 0;
    // Tested before the cast, which would turn a negative value into a large positive one.
    if (codePoint < 0) return 0;
    const std::uint32_t c = static_cast<std::uint32_t>(codePoint);
    switch (m_encoding) {
        case ENCODING_SINGLE_BYTE:
            if (c >= 128 || room < 1) return 0;
            begin[0] = static_cast<std::uint8_t>(c);
            bytesWritten = 1;
            return 1;

        case ENCODING_UTF8: {
            // The limits follow from the payload: 7, 11, 16 and 21 bits for one to four bytes. A
            // length of 0 marks a value too large to encode.
            const int length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : c < 0x200000 ? 4 : 0;
            if (length == 0 || room < length) return 0;
            if (length == 1) {
                begin[0] = static_cast<std::uint8_t>(c);
            } else {
                // Indexed by length; the entries for 0 and 1 are placeholders that are not read.
                static const std::uint8_t leads[] = {0, 0, 0xC0, 0xE0, 0xF0};
                // The lead takes the topmost bits and each following byte the next six: 0x20AC has
                // length 3 and becomes 0xE0 | 0x2, 0x80 | 0x02, 0x80 | 0x2C, that is E2 82 AC.
                begin[0] = static_cast<std::uint8_t>(leads[length] | (c >> (6 * (length - 1))));
                for (int i = 1; i < length; ++i) {
                    begin[i] = static_cast<std::uint8_t>(0x80 | ((c >> (6 * (length - 1 - i))) & 0x3F));
                }
            }
            bytesWritten = length;
            return 1;
        }

        case ENCODING_UTF16BE:
        case ENCODING_UTF16LE: {
            const bool big = m_encoding == ENCODING_UTF16BE;
            if (c < 0x10000) {
                if (room < 2) return 0;
                write16(begin, c, big);
                bytesWritten = 2;
                return 1;
            }
            // Beyond 0x10FFFF the pair would leave the surrogate ranges.
            if (c > 0x10FFFF || room < 4) return 0;
            // The offset from 0x10000 fits in 20 bits, split into two halves of ten: 0x1F600
            // leaves 0xF600, whose upper part 0x3D gives D83D and lower part 0x200 gives DE00.
            write16(begin, 0xD800 + ((c - 0x10000) >> 10), big);
            write16(begin + 2, 0xDC00 | ((c - 0x10000) & 0x3FF), big);
            bytesWritten = 4;
            return 1;
        }

        case ENCODING_UTF32BE:
        case ENCODING_UTF32LE:
            if (room < 4) return 0;
            // Any non-negative value is written unchanged; UTF-32 has no upper limit here.
            write32(begin, c, m_encoding == ENCODING_UTF32BE);
            bytesWritten = 4;
            return 1;

        default:
            return 0;
    }
}

}  // namespace lang
