// Decodes files made by ImageMagick at test time and compares the pixels with ImageMagick's own decode.
#include <gtest/gtest.h>

#include "engine/img/ImageReader.h"
#include "engine/img/tests/ImageTestSupport.h"

using img::SurfaceFormat;
using namespace imgtest;

namespace {

// One picture to make and read back. The name serves both as the file name in the temporary folder
// and, after cleaning, as the test's name, so two rows may not share one.
struct GoldenCase {
    const char* name;
    // ImageMagick arguments ending in an output prefix such as TGA: or PNG32:, which picks the
    // encoder.
    const char* options;
    int fileFormat;
    // The format the reader must report for the stored image, before the pixels are converted to
    // RGBA for comparison.
    SurfaceFormat::Type format;
    // Largest channel difference accepted: 0 for the lossless kinds, 6 for JPEG and 3 for lossy
    // WebP, where two decoders may round differently.
    int tolerance;
    bool compareAlpha;
};

// Similar pictures may read as different formats: an 8-bit palette PNG stays P8 but a 4-bit one is
// widened to B8G8R8, and grey is P8 from TGA but L8 from PNG.
const GoldenCase kCases[] = {
    {"rgb24.bmp", "-alpha off BMP3:", io::FileFormat::BMP, SurfaceFormat::R8G8B8, 0, true},
    {"pal8.bmp", "-alpha off -colors 200 -type Palette -compress None BMP3:", io::FileFormat::BMP,
     SurfaceFormat::P8, 0, true},
    {"pal4.bmp", "-alpha off -colors 12 -type Palette BMP3:", io::FileFormat::BMP, SurfaceFormat::P4, 0,
     true},
    {"rgba.tga", "TGA:", io::FileFormat::TGA, SurfaceFormat::A8R8G8B8, 0, true},
    {"rgb.tga", "-alpha off TGA:", io::FileFormat::TGA, SurfaceFormat::R8G8B8, 0, true},
    {"rle.tga", "-compress RLE TGA:", io::FileFormat::TGA, SurfaceFormat::A8R8G8B8, 0, true},
    {"rle24.tga", "-alpha off -compress RLE TGA:", io::FileFormat::TGA, SurfaceFormat::R8G8B8, 0, true},
    {"grey.tga", "-alpha off -type Grayscale TGA:", io::FileFormat::TGA, SurfaceFormat::P8, 0, true},
    {"greyrle.tga", "-alpha off -type Grayscale -compress RLE TGA:", io::FileFormat::TGA, SurfaceFormat::P8,
     0, true},
    {"pal.tga", "-alpha off -colors 50 -type Palette TGA:", io::FileFormat::TGA, SurfaceFormat::P8, 0, true},
    {"rgba.png", "PNG32:", io::FileFormat::PNG, SurfaceFormat::A8B8G8R8, 0, true},
    // ImageMagick's PNG24 carries a colour key (tRNS, black), so it reads with alpha.
    {"rgb.png", "PNG24:", io::FileFormat::PNG, SurfaceFormat::A8B8G8R8, 0, true},
    {"rgbnokey.png", "-alpha off PNG24:", io::FileFormat::PNG, SurfaceFormat::B8G8R8, 0, true},
    {"grey.png", "-alpha off -colorspace Gray PNG:", io::FileFormat::PNG, SurfaceFormat::L8, 0, true},
    {"greyalpha.png", "-type GrayscaleAlpha PNG:", io::FileFormat::PNG, SurfaceFormat::A8L8, 0, true},
    {"pal8.png", "-alpha off -colors 200 PNG8:", io::FileFormat::PNG, SurfaceFormat::P8, 0, true},
    {"pal4.png", "-alpha off -colors 10 -define png:bit-depth=4 -define png:color-type=3 PNG:",
     io::FileFormat::PNG, SurfaceFormat::B8G8R8, 0, true},
    {"interlaced.png", "-interlace PNG PNG32:", io::FileFormat::PNG, SurfaceFormat::A8B8G8R8, 0, true},
    {"photo.jpg", "-alpha off -quality 92 JPG:", io::FileFormat::JPG, SurfaceFormat::B8G8R8, 6, true},
    {"grey.jpg", "-alpha off -colorspace Gray -quality 90 JPG:", io::FileFormat::JPG, SurfaceFormat::L8, 6,
     true},
    {"lossless.webp", "-define webp:lossless=true WEBP:", io::FileFormat::WEBP, SurfaceFormat::A8B8G8R8, 0,
     true},
    {"lossy.webp", "-alpha off -quality 80 WEBP:", io::FileFormat::WEBP, SurfaceFormat::B8G8R8, 3, true},
};

// Empty on purpose: it just carries the parameter type, so that a table row becomes a test of its
// own.
class ImageReaderGolden : public ::testing::TestWithParam<GoldenCase> {};

}  // namespace

TEST_P(ImageReaderGolden, MatchesImageMagick) {
    SKIP_WITHOUT_CONVERT();
    const GoldenCase& c = GetParam();
    // At 37 pixels a 24-bit BMP row is 111 bytes padded to 112, and a 4-bit row is 19 bytes, the
    // last half used, padded to 20.
    testing_support::TempDir dir;
    // Odd sizes catch row padding and nibble order.
    const std::string path = makeImage(dir, c.name, 37, 23, c.options);
    const Bytes file = readBytes(path);
    const Decoded ours = readRGBA(file, c.fileFormat);
    EXPECT_EQ(ours.width, 37);
    EXPECT_EQ(ours.height, 23);
    // Compared as text so that a mismatch prints the two format names.
    EXPECT_STREQ(ours.format.toString(), SurfaceFormat(c.format).toString());
    const Bytes theirs = magickRGBA(path);
    // Stops the test here, because a pixel by pixel comparison means nothing unless both buffers
    // have the same size.
    ASSERT_EQ(ours.rgba.size(), theirs.size());
    EXPECT_LE(maxDifference(ours.rgba, theirs, c.compareAlpha), c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Files, ImageReaderGolden, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                             // GoogleTest allows letters, digits and underscores in a test name,
                             // so "rgb24.bmp" becomes "rgb24_bmp".
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

namespace {

// The first level of a DDS file made without mipmaps: 128 header bytes, then blocks.
Bytes ddsBlocks(const Bytes& dds) {
    // 128 is the 4-byte magic plus the 124-byte header; the input must be at least that long.
    return Bytes(dds.begin() + 128, dds.end());
}

}  // namespace

// The blocks come from ImageMagick's compressor and are rewrapped as a PVR file, since the reader
// refuses DDS itself. Both decoders thus work on the same compressed bytes.
TEST(ImageReaderGoldenDXT, DecodesLikeImageMagicksDDSReader) {
    SKIP_WITHOUT_CONVERT();
    struct Case {
        const char* compression;
        uint32_t pvrFormat;
        bool alpha;
    };
    for (const Case& c : {Case{"dxt1", 7, false}, Case{"dxt5", 11, true}}) {
        SCOPED_TRACE(c.compression);
        testing_support::TempDir dir;
        const std::string path =
            makeImage(dir, std::string(c.compression) + ".dds", 37, 23,
                      std::string(c.alpha ? "" : "-alpha off ") + "-define dds:compression=" + c.compression +
                          " -define dds:mipmaps=0 DDS:");
        const Bytes blocks = ddsBlocks(readBytes(path));
        // 37x23 rounds up to 10x6 blocks, so 480 bytes for DXT1 and 960 for DXT5. A stray mipmap
        // or a longer header would show here.
        ASSERT_EQ(int64_t(blocks.size()),
                  SurfaceFormat(c.pvrFormat == 7 ? SurfaceFormat::DXT1 : SurfaceFormat::DXT5)
                      .getMemoryUsage(37, 23));
        const Decoded ours = readRGBA(pvr3(c.pvrFormat, 0, 37, 23, blocks), io::FileFormat::PVR);
        const Bytes theirs = magickRGBA(path);
        // ImageMagick widens 5- and 6-bit colours by bit replication, this decoder by 255/31 and 255/63.
        EXPECT_LE(maxDifference(ours.rgba, theirs, c.alpha), 4);
    }
}

// Run-length packets that go on from one row into the next, as many writers make them, read as
// ImageMagick reads them. The file is ours: a 7 x 5 image of runs and raw packets that straddle rows.
TEST(ImageReaderGoldenTGA, PacketsCrossingRowsReadLikeImageMagick) {
    SKIP_WITHOUT_CONVERT();
    // The third byte, 10, marks run-length coded true colour; there is no identification field and
    // no colour map.
    Bytes file = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    putLE16(file, 7);
    putLE16(file, 5);
    file.push_back(32);
    file.push_back(0x08);  // 8 alpha bits, bottom row first
    // The high bit marks a run and the low seven bits hold the count less one. The counts are 10,
    // 6, 9, 3, 4 and 3, so the first three packets cross the row ends at pixels 7, 14 and 21. The
    // second value varies the colour between packets.
    const uint8_t packets[][2] = {{0x89, 0}, {0x05, 1}, {0x88, 2}, {0x02, 3}, {0x83, 4}, {0x82, 5}};
    int pixels = 0;
    for (const auto& p : packets) {
        const int count = (p[0] & 0x7f) + 1;
        file.push_back(p[0]);
        // A run stores one pixel whatever its count, while a raw packet stores one for each it
        // covers. The bytes go out as blue, green, red, alpha.
        for (int i = 0; i < ((p[0] & 0x80) ? 1 : count); ++i)
            for (uint8_t c : {uint8_t(40 * p[1] + i), uint8_t(200 - 30 * p[1]), uint8_t(17 * i), uint8_t(255 - i)})
                file.push_back(c);
        pixels += count;
    }
    // Keeps the packet table honest when it is edited: the counts must fill 7 x 5 exactly.
    ASSERT_EQ(pixels, 35);
    testing_support::TempDir dir;
    const std::string path = dir.file("crossing.tga");
    // The file on disk is for ImageMagick; our reader takes the same bytes from memory.
    writeBytes(path, file);
    const Decoded ours = readRGBA(file, io::FileFormat::TGA);
    EXPECT_EQ(ours.rgba, magickRGBA(path));
}
