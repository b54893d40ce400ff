/*
 * Writes small pixel buffers through ImageWriter into memory or a failing stream and checks the
 * bytes, the decoded picture or the exception that results. The success tests mostly pass the
 * output to ImageReader through readRGBA, so they exercise writer and reader as a pair; one test
 * uses ImageMagick as an independent decoder and is skipped where that is missing. PNG results are
 * compared exactly because the format is lossless, while JPEG results get a tolerance.
 */
#include <gtest/gtest.h>

#include "engine/img/ImageReader.h"
#include "engine/img/ImageWriter.h"
#include "engine/img/tests/ImageTestSupport.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/io/IOException.h"

using img::ImageWriter;
using img::SurfaceFormat;
using namespace imgtest;

namespace {

Bytes written(int fileFormat, const Bytes& pixels, int w, int h, SurfaceFormat format) {
    io::ByteArrayOutputStream out;
    ImageWriter::write(out, fileFormat, pixels.data(), w, h, format);
    // Returns a copy, as the buffer belongs to the local stream.
    return *out.getBuffer();
}

// Accepts limit bytes, then fails every write as a full disk would.
class FailingOutputStream : public io::OutputStream {
public:
    explicit FailingOutputStream(size_t limit) : limit_(limit) {}
    void write(const void*, int length) override {
        // The check comes before the count, so a refused write adds nothing to written_. A write
        // ending exactly at the limit passes: with limit 10 and 8 bytes taken, 2 more fit but 3
        // throw.
        if (written_ + size_t(length) > limit_)
            throw io::IOException(lang::Format("No space left on {0}", "disk"));
        written_ += size_t(length);
    }
    std::string toString() override { return "failing"; }

private:
    size_t limit_;
    size_t written_ = 0;
};

}  // namespace

TEST(ImageWriter, RawWritesTheCallersBytes) {
    const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(written(io::FileFormat::RAW, pixels, 2, 2, SurfaceFormat::A8R8G8B8), pixels);
}

TEST(ImageWriter, UnsupportedFormatIsRefused) {
    const Bytes pixels(16);
    io::ByteArrayOutputStream out;
    try {
        ImageWriter::write(out, io::FileFormat::BMP, pixels.data(), 2, 2, SurfaceFormat::A8R8G8B8);
        FAIL() << "no exception";
    } catch (const io::IOException& e) {
        EXPECT_STREQ(e.what(), "Unsupported ImageWriter file format BMP");
    }
    // Refusal has to come before any output, or the caller would be left with a partial file.
    EXPECT_TRUE(out.getBuffer()->empty());
}

TEST(ImageWriter, ScreenshotPngRoundTrips) {
    const Bytes rgba = pattern(33, 17);
    const Bytes png = written(io::FileFormat::PNG, rgba, 33, 17, SurfaceFormat::A8B8G8R8);
    // Offset 25 is 8 signature bytes, 4 of chunk length, 4 of chunk type, 4 each of width and
    // height, and 1 of bit depth.
    EXPECT_EQ(png[25], 6);  // colour type RGB with alpha
    const Decoded back = readRGBA(png, io::FileFormat::PNG);
    EXPECT_EQ(back.format, SurfaceFormat(SurfaceFormat::A8B8G8R8));
    EXPECT_EQ(back.rgba, rgba);
}

TEST(ImageWriter, PngOfFormatWithoutAlphaIsRGB) {
    Bytes xrgb = {0x10, 0x20, 0x30, 0x00, 0x40, 0x50, 0x60, 0x00};  // two X8R8G8B8 pixels
    const Bytes png = written(io::FileFormat::PNG, xrgb, 2, 1, SurfaceFormat::X8R8G8B8);
    EXPECT_EQ(png[25], 2);  // colour type RGB
    const Decoded back = readRGBA(png, io::FileFormat::PNG);
    // X8R8G8B8 lies in memory as blue, green, red, unused. So 10 20 30 00 comes back as 30 20 10
    // with alpha ff, and the unused zero must not turn into transparency.
    EXPECT_EQ(back.rgba, (Bytes{0x30, 0x20, 0x10, 0xff, 0x60, 0x50, 0x40, 0xff}));
}

TEST(ImageWriter, PngOf16BitRowsAdvancesByItsOwnPitch) {
    // 3x2 R5G6B5: row 0 red, row 1 blue; each source row is 6 bytes.
    Bytes src = {0x00, 0xf8, 0x00, 0xf8, 0x00, 0xf8, 0x1f, 0x00, 0x1f, 0x00, 0x1f, 0x00};
    const Decoded back =
        readRGBA(written(io::FileFormat::PNG, src, 3, 2, SurfaceFormat::R5G6B5), io::FileFormat::PNG);
    // Row 1 of the decoded image starts at byte 12, three pixels of 4 bytes. If the writer stepped
    // through the source by a pitch other than 6, that row would not be pure blue.
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(back.rgba[size_t(x) * 4], 255);
        EXPECT_EQ(back.rgba[size_t(12 + x * 4) + 2], 255);
        EXPECT_EQ(back.rgba[size_t(12 + x * 4)], 0);
    }
}

TEST(ImageWriter, JpegDropsAlphaAndKeepsColours) {
    // Colour is constant and only alpha varies, so blending alpha into the colour would show up as
    // a shift. The bytes are blue 200, green 100, red 50, hence the reversed order in the checks
    // below.
    const Bytes argb = [] {
        Bytes rgba = pattern(40, 24), out;
        for (size_t i = 0; i < rgba.size(); i += 4) {
            // Smooth blocks so that quality 100 keeps them close.
            out.insert(out.end(), {uint8_t(200), uint8_t(100), uint8_t(50), rgba[i + 3]});
        }
        return out;
    }();
    const Bytes jpeg = written(io::FileFormat::JPG, argb, 40, 24, SurfaceFormat::A8R8G8B8);
    // Stops the test here if the output is too short to index.
    ASSERT_GE(jpeg.size(), 4u);
    EXPECT_EQ(jpeg[0], 0xff);
    EXPECT_EQ(jpeg[1], 0xd8);
    const Decoded back = readRGBA(jpeg, io::FileFormat::JPG);
    EXPECT_EQ(back.format, SurfaceFormat(SurfaceFormat::B8G8R8));
    for (size_t i = 0; i < back.rgba.size(); i += 4) {
        ASSERT_NEAR(back.rgba[i], 50, 2);
        ASSERT_NEAR(back.rgba[i + 1], 100, 2);
        ASSERT_NEAR(back.rgba[i + 2], 200, 2);
        ASSERT_EQ(back.rgba[i + 3], 255);
    }
}

TEST(ImageWriter, ImageMagickReadsWhatWeWrite) {
    SKIP_WITHOUT_CONVERT();
    testing_support::TempDir dir;
    const Bytes rgba = pattern(21, 13);
    writeBytes(dir.file("w.png"), written(io::FileFormat::PNG, rgba, 21, 13, SurfaceFormat::A8B8G8R8));
    EXPECT_EQ(magickRGBA(dir.file("w.png")), rgba);
    writeBytes(dir.file("w.jpg"), written(io::FileFormat::JPG, rgba, 21, 13, SurfaceFormat::A8B8G8R8));
    // Alpha is left out since JPEG cannot store it.
    EXPECT_LE(maxDifference(magickRGBA(dir.file("w.jpg")), rgba, false), 12);
}

TEST(ImageWriter, BlockCompressedSourcesAreDecoded) {
    // One opaque red DXT1 block: written as PNG and JPEG it comes out red, not zero.
    const Bytes dxt = {0x00, 0xf8, 0x00, 0x00, 0, 0, 0, 0};
    // The first colour, 0xf800 in little-endian order, is pure red, and the zero indices select it
    // for all 16 pixels.
    const Decoded png =
        readRGBA(written(io::FileFormat::PNG, dxt, 4, 4, SurfaceFormat::DXT1), io::FileFormat::PNG);
    for (size_t i = 0; i < png.rgba.size(); i += 4)
        ASSERT_EQ((Bytes{png.rgba[i], png.rgba[i + 1], png.rgba[i + 2], png.rgba[i + 3]}),
                  (Bytes{255, 0, 0, 255}));
    // PVRTC into the JPEG writer's 3-byte buffer stays inside it.
    Bytes pvrtc(32, 0);
    // PVRTC needs at least 2x2 blocks, so even a 4x4 image takes 32 bytes. The second half of each
    // 8-byte block holds its colours: the first is opaque white, and zero modulation bits select
    // it, so red decodes near 255.
    for (size_t i = 4; i < 32; i += 8) pvrtc[i + 1] = 0xff, pvrtc[i] = 0xfe, pvrtc[i + 3] = 0x80;
    const Decoded jpg = readRGBA(written(io::FileFormat::JPG, pvrtc, 4, 4, SurfaceFormat::RGB_PVRTC_GL_4BPP),
                                 io::FileFormat::JPG);
    EXPECT_EQ(jpg.width, 4);
    EXPECT_NEAR(jpg.rgba[0], 255, 3);
}

TEST(ImageWriter, StreamFailuresAreReported) {
    const Bytes rgba = pattern(64, 64);
    for (int format : {int(io::FileFormat::PNG), int(io::FileFormat::JPG), int(io::FileFormat::RAW)}) {
        // A successful write measures the full length, from which the limits are derived; RAW
        // gives 64 * 64 * 4 = 16384, so its middle limit is 8192.
        const size_t full = written(format, rgba, 64, 64, SurfaceFormat::A8B8G8R8).size();
        // Fail at the first write, inside the header, in the middle and at the very last byte.
        for (size_t limit : {size_t(0), size_t(10), full / 2, full - 1}) {
            SCOPED_TRACE(testing::Message() << io::getFileFormatName(format) << " limit " << limit);
            FailingOutputStream out(limit);
            try {
                ImageWriter::write(out, format, rgba.data(), 64, 64, SurfaceFormat::A8B8G8R8);
                ADD_FAILURE() << "no exception";
            } catch (const io::IOException& e) {
                // Matching the text proves that the stream's own exception reaches the caller, not
                // a general one raised by the writer.
                EXPECT_STREQ(e.what(), "No space left on disk");
            }
        }
        // Counterpart to the full - 1 case: one more byte of room and the same write succeeds.
        FailingOutputStream enough(full);
        EXPECT_NO_THROW(ImageWriter::write(enough, format, rgba.data(), 64, 64, SurfaceFormat::A8B8G8R8));
    }
}

TEST(ImageWriter, BadSizesAreRefused) {
    const Bytes rgba(16);
    io::ByteArrayOutputStream out;
    EXPECT_THROW(ImageWriter::write(out, io::FileFormat::PNG, rgba.data(), 0, 2, SurfaceFormat::A8B8G8R8),
                 io::IOException);
    EXPECT_THROW(ImageWriter::write(out, io::FileFormat::JPG, rgba.data(), 2, -1, SurfaceFormat::A8B8G8R8),
                 io::IOException);
    // The size is valid here, so the null pixel pointer alone must cause the refusal.
    EXPECT_THROW(ImageWriter::write(out, io::FileFormat::PNG, nullptr, 2, 2, SurfaceFormat::A8B8G8R8),
                 io::IOException);
}
