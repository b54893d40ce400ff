// Image headers that declare far more than their file holds are refused before anything is
// allocated for them. Each crafted file is under 1 KB; each is opened from a real file in a child
// process, as a loader would open it, and the child's peak memory is measured; where a format's own
// decoder would find the file bad only after allocating and walking the image, the refusal must be
// the reader's bound, made before decoding.
#include <cstdio>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <string>
#include <vector>

#include "engine/img/ImageReader.h"
#include "engine/img/tests/ImageTestSupport.h"
#include "engine/io/FileInputStream.h"
#include "testing/ChildUsage.h"

using img::ImageReader;
using namespace imgtest;

namespace {

Bytes bmpHeader(int32_t width, int32_t height, int bpp) {
    Bytes b = {'B', 'M'};
    putLE32(b, 54);
    putLE32(b, 0);
    putLE32(b, 54);
    putLE32(b, 40);
    putLE32(b, uint32_t(width));
    putLE32(b, uint32_t(height));
    putLE16(b, 1);
    putLE16(b, uint32_t(bpp));
    for (int i = 0; i < 6; ++i) putLE32(b, 0);
    return b;
}

Bytes tgaHeader(int type, int width, int height, int depth, const Bytes& body) {
    Bytes b = {0, 0, uint8_t(type), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    putLE16(b, uint32_t(width));
    putLE16(b, uint32_t(height));
    b.push_back(uint8_t(depth));
    b.push_back(0x20);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes legacyPvrHeader(uint32_t flags, uint32_t width, uint32_t height, uint32_t mips, uint32_t surfaces) {
    Bytes b;
    for (uint32_t v : {52u, height, width, mips, flags, 0u, 32u, 0u, 0u, 0u, 0u, 0x21525650u, surfaces})
        putLE32(b, v);
    return b;
}

Bytes riff(const char* chunk, const Bytes& payload, uint32_t riffSize = 0) {
    Bytes b = {'R', 'I', 'F', 'F'};
    putLE32(b, riffSize ? riffSize : uint32_t(4 + 8 + payload.size()));
    for (const char* p : {"WEBP", chunk}) b.insert(b.end(), p, p + 4);
    putLE32(b, uint32_t(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// A lossy key frame of 16383 x 16383 whose partitions hold a few hundred zero bytes.
Bytes lossyWebP(uint32_t riffSize = 0) {
    const uint32_t firstPartition = 200;
    const uint32_t tag = 0 /* key frame */ | (0 << 1) | (1 << 4) | (firstPartition << 5);
    Bytes vp8 = {uint8_t(tag), uint8_t(tag >> 8), uint8_t(tag >> 16), 0x9d, 0x01, 0x2a};
    putLE16(vp8, 16383);
    putLE16(vp8, 16383);
    vp8.insert(vp8.end(), 400, 0);
    return riff("VP8 ", vp8, riffSize);
}

// A lossless image of 16383 x 16383 whose entropy codes are all zero bits, which is no valid code.
Bytes losslessWebP() {
    const uint32_t bits = (16383 - 1) | uint32_t(16383 - 1) << 14 | 1u << 28;
    Bytes vp8l = {0x2f, uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
    vp8l.insert(vp8l.end(), 300, 0);
    return riff("VP8L", vp8l);
}

// A small progressive JPEG written by libjpeg, its frame header then made to declare 16384 x 16384.
Bytes progressiveJpeg() {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = 16;
    c.image_height = 16;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(16 * 3, 90);
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes b(out, out + size);
    free(out);
    for (size_t i = 0; i + 9 < b.size(); ++i) {
        if (b[i] == 0xff && b[i + 1] == 0xc2) {
            b[i + 5] = b[i + 7] = 0x40;  // height and width 0x4000
            b[i + 6] = b[i + 8] = 0x00;
            break;
        }
    }
    return b;
}

struct Crafted {
    const char* name;
    int fileFormat;
    Bytes bytes;
    const char* refusal = "";  // what the refusal says, where it must be the reader's own bound
};

std::vector<Crafted> craftedFiles() {
    Bytes rle;
    for (int i = 0; i < 40; ++i) rle.insert(rle.end(), {0xff, 1, 2, 3, 4});
    Bytes dxt1(8, 0x55);
    return {
        {"bmp-16384-square", io::FileFormat::BMP, bmpHeader(16384, 16384, 24)},
        {"bmp-top-down", io::FileFormat::BMP, bmpHeader(16384, -16384, 32)},
        {"tga-raw", io::FileFormat::TGA, tgaHeader(2, 16384, 16384, 32, Bytes(100, 7))},
        {"tga-rle", io::FileFormat::TGA, tgaHeader(10, 16384, 16384, 32, rle)},
        {"pvr3-huge-level", io::FileFormat::PVR,
         pvr3('r' | 'g' << 8 | 'b' << 16 | 'a' << 24, 0x08080808, 16384, 16384, Bytes(64))},
        {"pvr3-counts", io::FileFormat::PVR, pvr3(7, 0, 4, 4, dxt1, 3, 0xffffffffu, 6, 0xffffffffu)},
        {"pvr3-slices", io::FileFormat::PVR, pvr3(7, 0, 4, 4, dxt1, 1, 1, 1, 0x7fffffffu)},
        {"pvr-legacy", io::FileFormat::PVR, legacyPvrHeader(0x1a, 16384, 16384, 14, 6)},
        {"png", io::FileFormat::PNG, makePng(16384, 16384, 8, 6, {})},
        {"webp-lossy", io::FileFormat::WEBP, lossyWebP()},
        {"webp-cut-short", io::FileFormat::WEBP, lossyWebP(1 << 20)},
        {"webp-lossless", io::FileFormat::WEBP, losslessWebP(), "a lossless image of 16383x16383 cannot come from"},
        {"jpeg-progressive", io::FileFormat::JPG, progressiveJpeg()},
    };
}

// The most a refused file may raise the child's peak memory. AddressSanitizer writes shadow
// memory for every allocation, an eighth of its size, even where the allocation itself is never
// touched (a lossless WebP is only found bad after libwebp has allocated its image).
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakRiseKiB = 256 * 1024;
#else
constexpr long kPeakRiseKiB = 32 * 1024;
#endif

}  // namespace

TEST(ImageHeaderBounds, HugeDeclarationsAreRefusedCheaply) {
    testing_support::TempDir dir;
    for (const Crafted& c : craftedFiles()) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.bytes.size(), 1024u);
        const std::string path = dir.file(c.name);
        writeBytes(path, c.bytes);
        const testing_support::ChildUsage usage = testing_support::runInChild([&](std::string& message) {
            try {
                lang::Ptr<io::InputStream> in(new io::FileInputStream(path));
                lang::Ptr<ImageReader> reader(new ImageReader(in, c.fileFormat));
                // Not refused: do what a caller would, so that the cost shows.
                const int w = reader->getWidth(), h = reader->getHeight();
                message = "opened as " + std::to_string(w) + "x" + std::to_string(h);
                std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
                reader->readSurface(pixels.data(), w * 4, w, h, img::SurfaceFormat::A8B8G8R8);
                return 1;
            } catch (const std::exception& e) {
                message = e.what();
                return 0;
            }
        });
        ASSERT_TRUE(usage.exited) << usage.message;
        EXPECT_EQ(0, usage.result) << usage.message;
        EXPECT_LT(usage.peakRiseKiB, kPeakRiseKiB) << usage.message;
        EXPECT_NE(usage.message.find(c.refusal), std::string::npos) << usage.message;
    }
}

// The bounds leave room for what real files hold: the same kinds of file, small and whole, read.
TEST(ImageHeaderBounds, WholeFilesStillRead) {
    SKIP_WITHOUT_CONVERT();
    testing_support::TempDir dir;
    for (const char* options : {"-compress RLE TGA:", "TGA:", "BMP3:", "-quality 10 WEBP:",
                                "-define webp:lossless=true WEBP:", "-interlace JPEG -quality 50 JPG:"}) {
        SCOPED_TRACE(options);
        const std::string path = makeImage(dir, "whole", 300, 200, options);
        const Bytes file = readBytes(path);
        const int format = std::string(options).find("TGA") != std::string::npos   ? io::FileFormat::TGA
                           : std::string(options).find("BMP") != std::string::npos  ? io::FileFormat::BMP
                           : std::string(options).find("WEBP") != std::string::npos ? io::FileFormat::WEBP
                                                                                    : io::FileFormat::JPG;
        EXPECT_EQ(300, readRGBA(file, format).width);
    }
    // A solid lossy picture, the most a lossy file can shrink, stays within the macroblock bound.
    run("convert -size 2048x2048 xc:'#336699' -quality 0 WEBP:" + dir.file("solid.webp"));
    EXPECT_EQ(2048, readRGBA(readBytes(dir.file("solid.webp")), io::FileFormat::WEBP).width);
}
