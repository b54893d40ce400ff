#pragma once

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/img/ImageReader.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/FileFormat.h"
#include "testing/TempDir.h"

namespace imgtest {

using Bytes = std::vector<uint8_t>;

inline bool haveConvert() {
    return std::system("convert -version > /dev/null 2>&1") == 0;
}

#define SKIP_WITHOUT_CONVERT() \
    if (!::imgtest::haveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed"

// Runs a shell command and returns its standard output; fails the test on a non-zero exit.
inline std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = pclose(p);
    EXPECT_EQ(rc, 0) << command;
    return out;
}

inline Bytes toBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

inline Bytes readBytes(const std::string& path) {
    return toBytes(testing_support::readFile(path));
}

inline void writeBytes(const std::string& path, const Bytes& b) {
    testing_support::writeFile(path, std::string(b.begin(), b.end()));
}

// A deterministic RGBA test pattern with varied colours and alpha.
inline Bytes pattern(int w, int h, bool withAlpha = true) {
    Bytes b;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            b.push_back(uint8_t((x * 7 + y * 3) % 256));
            b.push_back(uint8_t((y * 11 + 40) % 256));
            b.push_back(uint8_t((x * y + 5) % 256));
            b.push_back(withAlpha ? uint8_t((x + y) % 5 ? 255 - x : 128) : 255);
        }
    }
    return b;
}

// Makes an image file with ImageMagick from an RGBA pattern; options end with the output format
// prefix ("PNG32:"), which is put right before the output path.
inline std::string makeImage(const testing_support::TempDir& dir, const std::string& name, int w, int h,
                             const std::string& options, bool withAlpha = true) {
    const std::string raw = dir.file(name + ".rgba");
    writeBytes(raw, pattern(w, h, withAlpha));
    const std::string out = dir.file(name);
    run("convert -size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 rgba:" + raw + " " +
        options + out);
    return out;
}

// ImageMagick's own decode of a file as RGBA bytes.
inline Bytes magickRGBA(const std::string& path) {
    return toBytes(run("convert " + path + " -auto-orient -depth 8 rgba:-"));
}

struct Decoded {
    int width = 0, height = 0;
    img::SurfaceFormat format;
    Bytes rgba;
};

inline lang::Ptr<io::InputStream> memoryStream(const Bytes& b, const std::string& name = "") {
    (void)name;
    return lang::Ptr<io::InputStream>(new io::ByteArrayInputStream(b.data(), int(b.size())));
}

// Our decode of bytes in a file format into A8B8G8R8 (bytes red, green, blue, alpha).
inline Decoded readRGBA(const Bytes& file, int fileFormat) {
    lang::Ptr<img::ImageReader> r(new img::ImageReader(memoryStream(file), fileFormat));
    Decoded d;
    d.width = r->getWidth();
    d.height = r->getHeight();
    d.format = r->getFormat();
    d.rgba.assign(size_t(d.width) * d.height * 4, 0);
    r->readSurface(d.rgba.data(), d.width * 4, d.width, d.height, img::SurfaceFormat::A8B8G8R8);
    return d;
}

// Largest difference of any channel; alpha is compared only when asked.
inline int maxDifference(const Bytes& a, const Bytes& b, bool compareAlpha = true) {
    if (a.size() != b.size()) return 1 << 20;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!compareAlpha && i % 4 == 3) continue;
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    }
    return worst;
}

inline void putLE32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void putLE16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// A version-3 PVR file holding the given surfaces' bytes after the header.
inline Bytes pvr3(uint32_t formatLow, uint32_t formatHigh, int w, int h, const Bytes& data, uint32_t mips = 1,
                  uint32_t surfaces = 1, uint32_t faces = 1, uint32_t depth = 1, uint32_t metadata = 0) {
    Bytes b;
    for (uint32_t v : {0x03525650u, 0u, formatLow, formatHigh, 0u, 0u, uint32_t(h), uint32_t(w), depth,
                       surfaces, faces, mips, metadata})
        putLE32(b, v);
    b.insert(b.end(), metadata, 0);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

}  // namespace imgtest

#include <zlib.h>

namespace imgtest {

inline void putBE32(Bytes& b, uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}

inline void pngChunk(Bytes& png, const char* type, const Bytes& data) {
    putBE32(png, uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    putBE32(png, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// A PNG built chunk by chunk: rows are the unfiltered scan lines (a filter byte 0 is added to each).
inline Bytes makePng(uint32_t w, uint32_t h, int bitDepth, int colourType, const std::vector<Bytes>& rows,
                     const std::vector<std::pair<std::string, Bytes>>& extra = {}) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes ihdr;
    putBE32(ihdr, w);
    putBE32(ihdr, h);
    ihdr.push_back(uint8_t(bitDepth));
    ihdr.push_back(uint8_t(colourType));
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(0);
    pngChunk(png, "IHDR", ihdr);
    for (const auto& [type, data] : extra) pngChunk(png, type.c_str(), data);
    Bytes raw;
    for (const Bytes& r : rows) {
        raw.push_back(0);
        raw.insert(raw.end(), r.begin(), r.end());
    }
    uLongf size = compressBound(uLong(raw.size()));
    Bytes z(size);
    compress(z.data(), &size, raw.data(), uLong(raw.size()));
    z.resize(size);
    pngChunk(png, "IDAT", z);
    pngChunk(png, "IEND", {});
    return png;
}

}  // namespace imgtest
