/*
 * Builds a whole PNG in memory: each pixel row gets a filter byte, the rows are deflated as one
 * zlib stream, and header and stream are wrapped in chunks with a length and a checksum. The
 * overload for colour words only reorders them into RGBA bytes and hands these to the byte
 * overload. The pixel buffer must match the given width, height and channels.
 */
#include "testing/cloud/PngFile.h"

#include <zlib.h>

namespace localcloud {

namespace {

// Most significant byte first, whatever the host's order: 258 gives 00 00 01 02.
void appendBe32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The length counts the data alone, but the CRC covers the four type letters as well, hence the
// joined body.
void appendChunk(std::string& png, const char* type, const std::string& data) {
    appendBe32(png, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    png += body;
    appendBe32(png, static_cast<uint32_t>(
                        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

std::string pngFile(int width, int height, int channels, const std::string& pixels) {
    // A row's bytes without its filter byte: 2 RGB pixels give 6, so that row takes 7 in raw.
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
    std::string raw;
    raw.reserve((stride + 1) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back('\0');  // no filter
        raw.append(pixels, static_cast<size_t>(y) * stride, stride);
    }
    // Sized for the worst case; packedSize goes in as the room available and comes back as the
    // bytes used, to which the buffer is then cut.
    std::string packed(compressBound(static_cast<uLong>(raw.size())), '\0');
    uLongf packedSize = static_cast<uLongf>(packed.size());
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    packed.resize(packedSize);
    std::string header;
    appendBe32(header, static_cast<uint32_t>(width));
    appendBe32(header, static_cast<uint32_t>(height));
    header.push_back('\x08');                              // 8 bits
    header.push_back(channels == 4 ? '\x06' : '\x02');     // RGBA or RGB
    // The explicit length keeps the zero bytes, which would otherwise end the string at once.
    header += std::string("\x00\x00\x00", 3);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", "");
    return png;
}

std::string pngFile(int width, int height, const std::vector<uint32_t>& argb) {
    std::string pixels;
    pixels.reserve(argb.size() * 4);
    // 0x80FF0000, a half transparent red, becomes FF 00 00 80.
    for (uint32_t p : argb) {
        pixels.push_back(static_cast<char>((p >> 16) & 0xFF));
        pixels.push_back(static_cast<char>((p >> 8) & 0xFF));
        pixels.push_back(static_cast<char>(p & 0xFF));
        pixels.push_back(static_cast<char>((p >> 24) & 0xFF));
    }
    return pngFile(width, height, 4, pixels);
}

}  // namespace localcloud
