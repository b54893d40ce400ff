/*
 * Checks the image reader on small files, most of them built byte by byte in memory: good ones
 * must give exact formats and pixels, and bad ones must be refused with a known message or
 * exception type. Builder functions turn a few header fields into a file, and open wraps the bytes
 * in a stream with a chosen name, so that messages can be compared in full. Some files fail as the
 * reader is constructed and others when a surface is read; openError sees just the first kind,
 * while errorOf and readRGBA go through both. A reader moves forward through its surfaces, so the
 * order of readSurface calls matters and a finished image cannot be read again. Tests that need
 * ImageMagick put the checks that do without it ahead of SKIP_WITHOUT_CONVERT.
 */
#include <gtest/gtest.h>

#include "engine/img/ImageReader.h"
#include "engine/img/tests/ImageTestSupport.h"
#include "engine/io/IOException.h"
#include "engine/lang/Exception.h"

using img::ImageReader;
using img::SurfaceFormat;
using namespace imgtest;

namespace {

// A named in-memory stream, so that messages can be checked word for word.
class NamedStream : public io::ByteArrayInputStream {
public:
    // A negative failAfter turns the simulated device error off; otherwise it is the number of
    // bytes that may be asked for before reads fail.
    NamedStream(const Bytes& b, std::string name, int failAfter = -1)
        : io::ByteArrayInputStream(b.data(), int(b.size())), name_(std::move(name)), failAfter_(failAfter) {}
    // The reader names its source by this text, which is why the expected messages below contain
    // "test.img" or the name a test passes in.
    std::string toString() override { return name_; }
    // A request that would cross the limit throws before it delivers a byte. With a limit of 60
    // and 56 bytes consumed, a 4-byte read passes and an 8-byte read throws.
    int read(void* buffer, int length) override {
        if (failAfter_ >= 0) {
            if (consumed_ + length > failAfter_)
                throw io::IOException(lang::Format("Device error in {0}", name_));
            // Counts the bytes asked for, not those delivered, so a short read near the end of the
            // data still uses up its full length.
            consumed_ += length;
        }
        return io::ByteArrayInputStream::read(buffer, length);
    }

private:
    std::string name_;
    int failAfter_;
    // Stays 0 while failAfter_ is negative.
    int consumed_ = 0;
};

// The reader parses the header in its constructor, so this throws for a file that is refused at
// opening. On success the reader stands at its first surface.
lang::Ptr<ImageReader> open(const Bytes& file, int format, const std::string& name = "test.img") {
    return lang::Ptr<ImageReader>(
        new ImageReader(lang::Ptr<io::InputStream>(new NamedStream(file, name)), format));
}

// Opens the file and reads its pixels, so it also reports failures that come after the header. An
// empty result means nothing was thrown; an exception outside lang::Exception escapes and fails
// the test.
std::string errorOf(const Bytes& file, int format) {
    try {
        Decoded d = readRGBA(file, format);
        (void)d;
    } catch (const lang::Exception& e) {
        return e.what();
    }
    return "";
}

// Constructs the reader and reads no surface, so a message returned here proves that the file was
// refused at opening.
std::string openError(const Bytes& file, int format, const std::string& name = "test.img") {
    try {
        open(file, format, name);
    } catch (const lang::Exception& e) {
        return e.what();
    }
    return "";
}

// Every prefix shorter than the file fails with an exception and nothing else.
void expectEveryTruncationFails(const Bytes& file, int format, size_t step = 1) {
    // Starts with the empty file and stops short of the whole one. A step above 1 samples the
    // lengths to save time and must not be 0, which would loop for ever.
    for (size_t n = 0; n < file.size(); n += step) {
        Bytes cut(file.begin(), file.begin() + long(n));
        EXPECT_THROW(readRGBA(cut, format), lang::Exception) << "prefix of " << n << " bytes";
    }
}

// ---------------------------------------------------------------- BMP

struct BmpLayout {
    // The defaults describe a plain 2x2 24-bit file, so a test changes just the fields it is
    // about. A negative height means that the top row is stored first.
    int32_t width = 2, height = 2;
    int bpp = 24;
    // Counted from the end of the 14-byte file header: 40 is the usual Windows header and 12 the
    // OS/2 one.
    uint32_t headerLength = 40;
    // A coloursUsed of 0 stands for the full palette of the depth, 16 entries at 4 bits.
    uint32_t planes = 1, compression = 0, coloursUsed = 0;
    Bytes palette;  // raw entries
    Bytes pixels;   // raw rows as stored
};

// Writes the fields as given, without checking them against each other, so that bad headers can be
// made. Rows must already be padded to 4 bytes and palette entries must have the size that the
// header form calls for.
Bytes bmp(const BmpLayout& s) {
    Bytes b = {'B', 'M'};
    // With a 40-byte header and 16 palette entries of 4 bytes the pixels start at 14 + 40 + 64 =
    // 118.
    const uint32_t dataOffset = 14 + s.headerLength + uint32_t(s.palette.size());
    putLE32(b, dataOffset + uint32_t(s.pixels.size()));
    putLE32(b, 0);
    putLE32(b, dataOffset);
    putLE32(b, s.headerLength);
    // The 12-byte header has 16-bit sizes and no place for compression or a colour count, so those
    // fields of the layout are ignored here.
    if (s.headerLength == 12) {
        putLE16(b, uint32_t(s.width));
        putLE16(b, uint32_t(s.height));
        putLE16(b, s.planes);
        putLE16(b, uint32_t(s.bpp));
    } else {
        putLE32(b, uint32_t(s.width));
        putLE32(b, uint32_t(s.height));
        putLE16(b, s.planes);
        putLE16(b, uint32_t(s.bpp));
        putLE32(b, s.compression);
        putLE32(b, uint32_t(s.pixels.size()));
        putLE32(b, 2835);
        putLE32(b, 2835);
        putLE32(b, s.coloursUsed);
        // This ends the 40 bytes of standard fields. A longer headerLength is filled up with zeros
        // after it; a shorter one, such as 8, is merely declared and the 40 bytes are still
        // written.
        putLE32(b, 0);
        while (b.size() < 14 + s.headerLength) b.push_back(0);
    }
    b.insert(b.end(), s.palette.begin(), s.palette.end());
    b.insert(b.end(), s.pixels.begin(), s.pixels.end());
    return b;
}

}  // namespace

TEST(ImageReader, UnsupportedFileFormat) {
    // The bytes are plain zeros: the format code alone leads to the refusal, and the message must
    // carry the stream's name.
    EXPECT_EQ(openError(Bytes(64), io::FileFormat::DDS, "a.dds"),
              "Unsupported image file format while reading a.dds");
    EXPECT_EQ(openError(Bytes(64), io::FileFormat::GIF, "a.gif"),
              "Unsupported image file format while reading a.gif");
}

// The layout is reset before each change, so that a case holds one bad field and its message can
// come from nothing else.
TEST(ImageReaderBMP, HeaderErrors) {
    struct Case {
        BmpLayout layout;
        std::string message;
    };
    std::vector<Case> cases;
    BmpLayout s;
    s.headerLength = 108;
    cases.push_back({s, "BMP test.img header corrupted, header wrong size"});
    s = BmpLayout();
    s.headerLength = 8;
    cases.push_back({s, "BMP test.img header corrupted, header wrong size"});
    s = BmpLayout();
    // A length of 52 passes the size check, unlike 108 and 8, but then compression 0 is refused,
    // though a 40-byte header may have it.
    s.headerLength = 52;
    cases.push_back({s, "BMP test.img header corrupted, invalid compression (0)"});
    s = BmpLayout();
    s.bpp = 1;
    cases.push_back({s, "BMP test.img header corrupted, invalid bits per pixel (1)"});
    s = BmpLayout();
    // 16 bits per pixel is valid with the 40-byte header, as DepthsAndOrientation shows, but not
    // with this one.
    s.headerLength = 12;
    s.bpp = 16;
    cases.push_back({s, "BMP test.img header corrupted, invalid bits per pixel (16)"});
    s = BmpLayout();
    s.planes = 2;
    cases.push_back({s, "BMP test.img header corrupted, invalid planes (2)"});
    s = BmpLayout();
    s.compression = 1;
    cases.push_back({s, "BMP test.img header corrupted, invalid compression (1)"});
    s = BmpLayout();
    s.bpp = 8;
    // An 8-bit index can reach 256 colours at most.
    s.coloursUsed = 300;
    cases.push_back({s, "BMP test.img header corrupted, invalid no of used colors (300)"});
    s = BmpLayout();
    s.width = 100000;
    cases.push_back({s, "Unsupported image size 100000x2 in test.img"});
    s = BmpLayout();
    s.width = 0;
    cases.push_back({s, "Unsupported image size 0x2 in test.img"});
    s = BmpLayout();
    // The message shows 70000 without its sign, so the size limit applies to the height after the
    // row order has been taken from it.
    s.height = -70000;
    cases.push_back({s, "Unsupported image size 2x70000 in test.img"});
    for (const Case& c : cases) EXPECT_EQ(openError(bmp(c.layout), io::FileFormat::BMP), c.message);

    Bytes notBmp = bmp(BmpLayout());
    notBmp[0] = 'X';
    EXPECT_EQ(openError(notBmp, io::FileFormat::BMP), "BMP test.img header corrupted, id invalid");
}

TEST(ImageReaderBMP, FourBitRowsArePaddedToWords) {
    // 9 pixels of 4 bits need 5 bytes; rows are padded to 8. Palette: index i is red i*16.
    BmpLayout s;
    // The ninth pixel sits alone in the high half of the fifth byte, so an error in either the
    // nibble order or the row length would show.
    s.width = 9;
    s.height = 2;
    s.bpp = 4;
    for (int i = 0; i < 16; ++i) s.palette.insert(s.palette.end(), {0, 0, uint8_t(i * 16), 0});
    // The high nibble is the left pixel: 0x01 holds pixels 0 and 1, and 0x80 holds pixel 8 and an
    // unused half.
    s.pixels = {0x01, 0x23, 0x45, 0x67, 0x80, 0, 0, 0,   // bottom row: 0..8
                0xff, 0xff, 0xff, 0xff, 0xf0, 0, 0, 0};  // top row: 15
    const Decoded d = readRGBA(bmp(s), io::FileFormat::BMP);
    EXPECT_EQ(d.format, SurfaceFormat(SurfaceFormat::P4));
    for (int x = 0; x < 9; ++x) {
        // Output rows are 9 * 4 = 36 bytes, so offset 36 starts the bottom row, although the file
        // stores that row first.
        EXPECT_EQ(d.rgba[size_t(x) * 4], 240) << x;          // top row
        EXPECT_EQ(d.rgba[size_t(36 + x * 4)], x * 16) << x;  // bottom row
        EXPECT_EQ(d.rgba[size_t(36 + x * 4) + 3], 255) << x;
    }
    // The byte removed is mere padding, yet the read must fail: rows are expected at their full
    // padded length.
    Bytes shortRows = bmp(s);
    shortRows.pop_back();
    EXPECT_THROW(readRGBA(shortRows, io::FileFormat::BMP), io::IOException);
}

TEST(ImageReaderBMP, DepthsAndOrientation) {
    // 1-pixel-wide 24-bit rows take 4 bytes; a negative height stores the top row first.
    BmpLayout s;
    s.width = 1;
    s.height = -2;
    // Three colour bytes in blue, green, red order and one of padding make up a row.
    s.pixels = {0x01, 0x02, 0x03, 0, 0x04, 0x05, 0x06, 0};
    Decoded d = readRGBA(bmp(s), io::FileFormat::BMP);
    EXPECT_EQ(d.rgba, (Bytes{3, 2, 1, 255, 6, 5, 4, 255}));
    // The same bytes with a positive height come out with their rows swapped.
    s.height = 2;
    d = readRGBA(bmp(s), io::FileFormat::BMP);
    EXPECT_EQ(d.rgba, (Bytes{6, 5, 4, 255, 3, 2, 1, 255}));

    BmpLayout s16;
    s16.width = 2;
    s16.height = 1;
    s16.bpp = 16;
    // Little-endian 0x7c00 has the five red bits set and 0x001f the five blue ones; 31 of 31
    // widens to 255.
    s16.pixels = {0x00, 0x7c, 0x1f, 0x00};  // red, blue
    d = readRGBA(bmp(s16), io::FileFormat::BMP);
    EXPECT_EQ(d.format, SurfaceFormat(SurfaceFormat::R5G5B5));
    EXPECT_EQ(d.rgba, (Bytes{255, 0, 0, 255, 0, 0, 255, 255}));

    BmpLayout s32;
    s32.width = 1;
    s32.height = 1;
    s32.bpp = 32;
    // The fourth byte is unused in X8R8G8B8, so its 0 must read as opaque and not as transparent.
    s32.pixels = {0x10, 0x20, 0x30, 0x00};
    d = readRGBA(bmp(s32), io::FileFormat::BMP);
    EXPECT_EQ(d.format, SurfaceFormat(SurfaceFormat::X8R8G8B8));
    EXPECT_EQ(d.rgba, (Bytes{0x30, 0x20, 0x10, 0xff}));

    // OS/2 header with a palette of 3-byte entries.
    BmpLayout os2;
    os2.headerLength = 12;
    os2.width = 2;
    os2.height = 1;
    os2.bpp = 8;
    // Entry i is blue i, with no fourth byte. Reading 4-byte entries here would shift the colours
    // of pixels 7 and 9.
    for (int i = 0; i < 256; ++i) os2.palette.insert(os2.palette.end(), {uint8_t(i), 0, 0});
    os2.pixels = {7, 9, 0, 0};
    d = readRGBA(bmp(os2), io::FileFormat::BMP);
    EXPECT_EQ(d.rgba, (Bytes{0, 0, 7, 255, 0, 0, 9, 255}));
}

TEST(ImageReaderBMP, TruncationsFail) {
    BmpLayout s;
    s.width = 3;
    s.height = 3;
    s.bpp = 8;
    // Four entries give a 16-byte palette, and three rows of 3 pixels padded to 4 give 12 bytes.
    // The file is 14 + 40 + 16 + 12 = 82 bytes, so the cuts fall in the headers, the palette and
    // the rows.
    s.coloursUsed = 4;
    s.palette = Bytes(16, 0x40);
    s.pixels = Bytes(12, 1);
    expectEveryTruncationFails(bmp(s), io::FileFormat::BMP);
}

// ---------------------------------------------------------------- TGA

namespace {

// Writes the 18-byte header, then the identification field, then the body as given. For an image
// with a colour map the body must begin with the map's entries, followed by the pixels.
Bytes tga(int imageType, int width, int height, int depth, int descriptor, const Bytes& body, int mapType = 0,
          int firstEntry = 0, int mapLength = 0, int entryBits = 0, const Bytes& id = {}) {
    Bytes b = {uint8_t(id.size()), uint8_t(mapType), uint8_t(imageType)};
    putLE16(b, uint32_t(firstEntry));
    // The map length counts entries, not bytes.
    putLE16(b, uint32_t(mapLength));
    b.push_back(uint8_t(entryBits));
    putLE16(b, 0);
    putLE16(b, 0);
    putLE16(b, uint32_t(width));
    putLE16(b, uint32_t(height));
    b.push_back(uint8_t(depth));
    b.push_back(uint8_t(descriptor));
    b.insert(b.end(), id.begin(), id.end());
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

}  // namespace

TEST(ImageReaderTGA, HeaderErrors) {
    // Four different header values, depths 4 and 40, descriptor 0x40 and map type 2, share one
    // message, so the text alone does not tell which check refused the file.
    EXPECT_EQ(openError(tga(2, 2, 2, 4, 0, {}), io::FileFormat::TGA), "Invalid bits per pixel in test.img");
    EXPECT_EQ(openError(tga(2, 2, 2, 24, 0x40, {}), io::FileFormat::TGA),
              "Invalid bits per pixel in test.img");
    EXPECT_EQ(openError(tga(2, 2, 2, 24, 0, {}, 2), io::FileFormat::TGA),
              "Invalid bits per pixel in test.img");
    EXPECT_EQ(openError(tga(2, 2, 2, 40, 0, {}), io::FileFormat::TGA), "Invalid bits per pixel in test.img");
    EXPECT_EQ(openError(tga(10, 2, 2, 0, 0, {}), io::FileFormat::TGA),
              "RLE Targa (test.img) not supported with 4-bit images");
    // The map's first entry is 1 here, with a length of 4 that would be fine on its own; the next
    // case starts at 0 but has 300 entries, more than an 8-bit index can reach.
    EXPECT_EQ(openError(tga(1, 2, 2, 8, 0, Bytes(900), 1, 1, 4, 24), io::FileFormat::TGA),
              "Invalid color map length in test.img");
    EXPECT_EQ(openError(tga(1, 2, 2, 8, 0, Bytes(900), 1, 0, 300, 24), io::FileFormat::TGA),
              "Invalid color map length in test.img");
    // The header says that a map is present but gives it no entries.
    EXPECT_EQ(openError(tga(1, 2, 2, 8, 0, Bytes(900), 1, 0, 0, 24), io::FileFormat::TGA),
              "Invalid color map type in test.img");
    EXPECT_EQ(openError(tga(2, 0, 2, 24, 0, {}), io::FileFormat::TGA),
              "Unsupported image size 0x2 in test.img");
}

TEST(ImageReaderTGA, OrientationRunsAndIdField) {
    // 24-bit, top row first (descriptor bit 5), with a 3-byte identification field.
    Bytes body = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Pixels read before the three identification bytes were skipped would shift the whole
    // picture.
    Decoded d = readRGBA(tga(2, 2, 2, 24, 0x20, body, 0, 0, 0, 0, {'a', 'b', 'c'}), io::FileFormat::TGA);
    EXPECT_EQ(d.rgba, (Bytes{3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10, 255}));
    // Without descriptor bit 0x20 the first stored row is the bottom one, so the same body comes
    // out with its rows swapped.
    d = readRGBA(tga(2, 2, 2, 24, 0, body), io::FileFormat::TGA);
    EXPECT_EQ(d.rgba, (Bytes{9, 8, 7, 255, 12, 11, 10, 255, 3, 2, 1, 255, 6, 5, 4, 255}));

    // RLE, 3 wide, 2 rows, top first: a run of 5 goes on into the second row, and so does a raw
    // packet of 4. Packets were once cut at each row's end, losing pixels and shifting the rest.
    Bytes rle = {0x84, 10, 20, 30, 0x00, 1, 1, 1};
    // 0x84 is a run of five, three pixels in the first row and two in the second; 0x00 is then a
    // raw packet of the one pixel left.
    d = readRGBA(tga(10, 3, 2, 24, 0x20, rle), io::FileFormat::TGA);
    EXPECT_EQ(d.rgba, (Bytes{30, 20, 10, 255, 30, 20, 10, 255, 30, 20, 10, 255,  //
                             30, 20, 10, 255, 30, 20, 10, 255, 1,  1,  1,  255}));
    // 0x03 is a raw packet of four pixels, the last of them in the second row, and 0x81 repeats
    // the next pixel twice to fill that row.
    rle = {0x03, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 0x81, 9, 9, 9};
    d = readRGBA(tga(10, 3, 2, 24, 0x20, rle), io::FileFormat::TGA);
    EXPECT_EQ(d.rgba, (Bytes{1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255,  //
                             4, 4, 4, 255, 9, 9, 9, 255, 9, 9, 9, 255}));
    // A packet that runs past the last pixel ends the image.
    d = readRGBA(tga(10, 2, 1, 24, 0x20, {0xff, 5, 6, 7}), io::FileFormat::TGA);
    // 0xff announces 128 pixels for a 2-pixel image; the other 126 are dropped and no error is
    // raised.
    EXPECT_EQ(d.rgba, (Bytes{7, 6, 5, 255, 7, 6, 5, 255}));
}

TEST(ImageReaderTGA, GreyAndColourMaps) {
    // Grey without a colour map reads as P8 over a grey ramp.
    Decoded d = readRGBA(tga(3, 2, 1, 8, 0, {0, 200}), io::FileFormat::TGA);
    // The file holds no palette, so the reader supplies one in which index 200 is the grey 200,
    // 200, 200.
    EXPECT_EQ(d.format, SurfaceFormat(SurfaceFormat::P8));
    EXPECT_EQ(d.rgba, (Bytes{0, 0, 0, 255, 200, 200, 200, 255}));
    // A colour map of 3-byte entries (blue, green, red).
    d = readRGBA(tga(1, 2, 1, 8, 0, {9, 10, 11, 1, 2, 3, 1, 0}, 1, 0, 2, 24), io::FileFormat::TGA);
    // The body is two entries of three bytes and then the pixels 1 and 0, so the second entry
    // shows first.
    EXPECT_EQ(d.rgba, (Bytes{3, 2, 1, 255, 11, 10, 9, 255}));
    // 16-bit entries take two bytes each: red, then blue.
    d = readRGBA(tga(1, 2, 1, 8, 0, {0x00, 0x7c, 0x1f, 0x00, 0, 1}, 1, 0, 2, 16), io::FileFormat::TGA);
    // The entries are little-endian 0x7c00 and 0x001f, with five bits to a channel as in a 16-bit
    // BMP.
    EXPECT_EQ(d.rgba, (Bytes{255, 0, 0, 255, 0, 0, 255, 255}));
}

TEST(ImageReaderTGA, TruncationsFail) {
    expectEveryTruncationFails(tga(9, 4, 2, 8, 0, {0x83, 1, 0x01, 2, 3, 0x83, 4}, 1, 0, 5, 24, {'x'}),
                               io::FileFormat::TGA);
}

// ---------------------------------------------------------------- PNG

namespace {

// Makes an 8-bit RGBA file (colour type 6) from the shared test pattern, so that a decode can be
// compared with pattern(w, h) directly.
Bytes rgbaPng(int w, int h) {
    std::vector<Bytes> rows;
    const Bytes p = pattern(w, h);
    // Row y takes w * 4 bytes from offset y * w * 4.
    for (int y = 0; y < h; ++y) rows.emplace_back(p.begin() + y * w * 4, p.begin() + (y + 1) * w * 4);
    return makePng(uint32_t(w), uint32_t(h), 8, 6, rows);
}

}  // namespace

TEST(ImageReaderPNG, SignatureAndDepth) {
    // Three bytes cannot hold the 8-byte PNG signature, so the check fails before libpng parses
    // any chunk.
    EXPECT_EQ(openError({1, 2, 3}, io::FileFormat::PNG, "x.png"),
              "png_check_sig failed while loading \"x.png\". File is not png?");
    // One RGB pixel of 16 bits a channel takes 6 bytes. The file is well formed and is refused for
    // its depth alone.
    const Bytes deep = makePng(1, 1, 16, 2, {Bytes(6, 0)});
    EXPECT_EQ(openError(deep, io::FileFormat::PNG, "x.png"),
              "Attempting to load PNG with unsupported larger than 8-bit color depth\nInput: x.png");
}

TEST(ImageReaderPNG, Palettes) {
    const Bytes plte = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
    // 8-bit palette with 3 transparency values: P8 whose first three entries carry them.
    const Bytes p8 = makePng(4, 1, 8, 3, {{0, 1, 2, 3}}, {{"PLTE", plte}, {"tRNS", {0, 128, 200}}});
    // The format queries need an open reader; readRGBA below opens the same bytes afresh and
    // converts the indices through the palette.
    auto r = open(p8, io::FileFormat::PNG);
    EXPECT_EQ(r->getFormat(), SurfaceFormat(SurfaceFormat::P8));
    EXPECT_EQ(r->getPaletteFormat(), SurfaceFormat(SurfaceFormat::A8R8G8B8));
    Decoded d = readRGBA(p8, io::FileFormat::PNG);
    // tRNS gives three alpha values for four colours; the fourth entry has none and stays opaque.
    EXPECT_EQ(d.rgba, (Bytes{255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 200, 10, 20, 30, 255}));
    // 4-bit palette: expanded to RGB, or to RGB with alpha when there is transparency.
    const Bytes p4 = makePng(3, 1, 4, 3, {{0x12, 0x30}}, {{"PLTE", plte}});
    // 0x12 0x30 holds the indices 1, 2 and 3, high nibble first; the last nibble is unused.
    d = readRGBA(p4, io::FileFormat::PNG);
    EXPECT_EQ(d.format, SurfaceFormat(SurfaceFormat::B8G8R8));
    EXPECT_EQ(d.rgba, (Bytes{0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255}));
    const Bytes p4t = makePng(3, 1, 4, 3, {{0x12, 0x30}}, {{"PLTE", plte}, {"tRNS", {0, 50}}});
    d = readRGBA(p4t, io::FileFormat::PNG);
    EXPECT_EQ(d.format, SurfaceFormat(SurfaceFormat::A8B8G8R8));
    // The two alpha values belong to entries 0 and 1, so index 1 gets 50 while indices 2 and 3
    // stay at 255.
    EXPECT_EQ(d.rgba, (Bytes{0, 255, 0, 50, 0, 0, 255, 255, 10, 20, 30, 255}));
    // A palette index past the palette's end is libpng's error, not a crash.
    const Bytes badIndex = makePng(1, 1, 8, 3, {{9}}, {{"PLTE", plte}});
    EXPECT_NO_FATAL_FAILURE(errorOf(badIndex, io::FileFormat::PNG));
}

TEST(ImageReaderPNG, ATransparentColourKeyMakesItsPixelsTransparent) {
    struct Case {
        const char* name;
        int bitDepth, colourType;
        // The row is a packed scanline as PNG stores it; an empty trns leaves the chunk out of the
        // file.
        Bytes row, trns;
        SurfaceFormat format;
        Bytes rgba;
    };
    // In the 2-bit case 0x1B is binary 00 01 10 11, the levels 0 to 3, which scale by 85 to 0, 85,
    // 170 and 255. The key 1 must therefore clear the pixel that comes out as 85; comparing it
    // after scaling would match nothing.
    const Case cases[] = {
        // RGB: the key is 16-bit red, green, blue; only the exact colour is keyed.
        {"rgb", 8, 2, {10, 20, 30, 1, 2, 3, 10, 20, 31}, {0, 10, 0, 20, 0, 30}, SurfaceFormat::A8B8G8R8,
         {10, 20, 30, 0, 1, 2, 3, 255, 10, 20, 31, 255}},
        // Grey: one 16-bit level.
        {"grey", 8, 0, {5, 6, 7}, {0, 6}, SurfaceFormat::A8L8, {5, 5, 5, 255, 6, 6, 6, 0, 7, 7, 7, 255}},
        // 2-bit grey: the key is the level before it is scaled to 8 bits.
        {"grey-2", 2, 0, {0x1B}, {0, 1}, SurfaceFormat::A8L8,
         {0, 0, 0, 255, 85, 85, 85, 0, 170, 170, 170, 255, 255, 255, 255, 255}},
        // No key: opaque as before.
        {"rgb-plain", 8, 2, {10, 20, 30}, {}, SurfaceFormat::B8G8R8, {10, 20, 30, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken from the expected RGBA pixels, because the stored row can pack several to a byte:
        // the 2-bit case has 1 byte for 4 pixels.
        const uint32_t width = uint32_t(c.rgba.size() / 4);
        std::vector<std::pair<std::string, Bytes>> chunks;
        if (!c.trns.empty()) chunks.push_back({"tRNS", c.trns});
        const Bytes png = makePng(width, 1, c.bitDepth, c.colourType, {c.row}, chunks);
        Decoded d = readRGBA(png, io::FileFormat::PNG);
        EXPECT_EQ(d.format, c.format);
        EXPECT_EQ(d.rgba, c.rgba);
    }
}

TEST(ImageReaderPNG, CorruptFilesFailWithExceptions) {
    const Bytes good = rgbaPng(7, 5);
    // The undamaged file must read first, so that the failures below can be put down to the
    // damage. The 12 bytes cut off next are the end chunk: length, type and CRC.
    EXPECT_EQ(readRGBA(good, io::FileFormat::PNG).rgba, pattern(7, 5));
    // Every cut before the end of the image data fails; the image is whole without its end chunk.
    expectEveryTruncationFails(Bytes(good.begin(), good.end() - 12), io::FileFormat::PNG);

    Bytes crc = good;
    // The signature takes 8 bytes, the chunk's length and type 8 and its data 13, so bytes 29 to
    // 32 are the CRC itself.
    crc[30] ^= 0xff;  // inside IHDR: its CRC no longer matches
    EXPECT_NE(errorOf(crc, io::FileFormat::PNG).find("PNG decoding failed while loading"), std::string::npos);

    Bytes data = good;
    // The end chunk takes 12 bytes and the CRC before it 4, so 20 from the end still falls in the
    // image data.
    data[data.size() - 20] ^= 0x55;  // inside the compressed data
    EXPECT_THROW(readRGBA(data, io::FileFormat::PNG), io::IOException);

    // 20000 is over the size limit. 16384, further down, is within it and is refused for its
    // missing image data, with a different message.
    EXPECT_EQ(openError(makePng(20000, 20000, 8, 6, {}), io::FileFormat::PNG, "x.png"),
              "Unsupported image size 20000x20000 in x.png");
    EXPECT_THROW(open(makePng(0, 4, 8, 6, {}), io::FileFormat::PNG), io::IOException);
    // A few bytes that claim 16384 x 16384 are refused before the gigabyte is allocated.
    EXPECT_EQ(openError(makePng(16384, 16384, 8, 6, {}), io::FileFormat::PNG, "x.png"),
              "PNG decoding failed while loading \"x.png\": too little image data for 16384x16384");
}

TEST(ImageReaderPNG, StreamFailureKeepsItsException) {
    const Bytes good = rgbaPng(16, 16);
    // 60 bytes leave room for the signature and the 25-byte header chunk, so the error strikes
    // while libpng is reading further on.
    lang::Ptr<io::InputStream> failing(new NamedStream(good, "disk.png", 60));
    try {
        // Constructing the reader must be enough to meet the error, and the stream's own message
        // has to come through libpng's error handling.
        ImageReader reader(failing, io::FileFormat::PNG);
        FAIL() << "no exception";
    } catch (const io::IOException& e) {
        EXPECT_NE(std::string(e.what()).find("Device error in disk.png"), std::string::npos) << e.what();
    }
}

// ---------------------------------------------------------------- JPEG

TEST(ImageReaderJPEG, CorruptAndUnsupportedFiles) {
    // Empty and meaningless input need no encoder, so they are checked even where ImageMagick is
    // absent.
    EXPECT_EQ(openError(Bytes(), io::FileFormat::JPG, "e.jpg"), "JPEG e.jpg reading failed");
    EXPECT_EQ(openError(Bytes(100, 0x42), io::FileFormat::JPG, "g.jpg"), "JPEG g.jpg reading failed");
    SKIP_WITHOUT_CONVERT();
    testing_support::TempDir dir;
    // A CMYK file is valid JPEG but not a kind this reader takes; it gets the same message as a
    // damaged one.
    const Bytes cmyk = readBytes(makeImage(dir, "cmyk.jpg", 16, 16, "-alpha off -colorspace CMYK JPG:"));
    EXPECT_EQ(openError(cmyk, io::FileFormat::JPG, "c.jpg"), "JPEG c.jpg reading failed");

    const Bytes jpeg = readBytes(makeImage(dir, "ok.jpg", 40, 30, "-alpha off -quality 90 JPG:"));
    // Cut inside the headers: no image. Cut inside the scan: the library ends it with an end marker.
    for (size_t n = 0; n < jpeg.size(); n += 7) {
        Bytes cut(jpeg.begin(), jpeg.begin() + long(n));
        // Either outcome is accepted, since where the scan starts depends on the encoder: a
        // picture of the full width, or this one message. readRGBA uses a stream without a name of
        // ours, hence the class name in the text.
        try {
            Decoded d = readRGBA(cut, io::FileFormat::JPG);
            EXPECT_EQ(d.width, 40);
        } catch (const io::IOException& e) {
            EXPECT_STREQ(e.what(), "JPEG ByteArrayInputStream reading failed");
        }
    }
}

TEST(ImageReaderJPEG, DestinationMustHoldTheImage) {
    SKIP_WITHOUT_CONVERT();
    testing_support::TempDir dir;
    const Bytes jpeg = readBytes(makeImage(dir, "ok.jpg", 40, 30, "-alpha off JPG:"));
    auto r = open(jpeg, io::FileFormat::JPG);
    // Room for half the width. The refused calls must not use up the image, because the same
    // reader has to deliver it below.
    Bytes small(20 * 30 * 4);
    EXPECT_THROW(r->readSurface(small.data(), 80, 20, 30, SurfaceFormat::A8B8G8R8), io::IOException);
    Bytes full(40 * 30 * 4);
    // A row of 40 RGBA pixels needs 160 bytes, so a pitch of 100 would make the rows overlap.
    EXPECT_THROW(r->readSurface(full.data(), 100, 40, 30, SurfaceFormat::A8B8G8R8),
                 io::IOException);  // pitch
    r->readSurface(full.data(), 160, 40, 30, SurfaceFormat::A8B8G8R8);
    // A JPEG holds one surface, and the call above has used it.
    EXPECT_THROW(r->readSurface(full.data(), 160, 40, 30, SurfaceFormat::A8B8G8R8), io::IOException);
}

// ---------------------------------------------------------------- PVR

TEST(ImageReaderPVR, MipLevelsOfAVersion3File) {
    // 512x256 A8B8G8R8 ("rgba", 8 bits each) with 10 levels down to 1x1.
    Bytes data;
    // 512 halves to 1 in nine steps, which gives ten levels. The height gets there one level
    // earlier and is held at 1. Level m is filled with the byte m, so a wrong offset shows as a
    // wrong value.
    for (int m = 0; m < 10; ++m) {
        const int w = std::max(512 >> m, 1), h = std::max(256 >> m, 1);
        data.insert(data.end(), size_t(w) * h * 4, uint8_t(m));
    }
    const Bytes file =
        pvr3('r' | 'g' << 8 | 'b' << 16 | 'a' << 24, 0x08080808, 512, 256, data, 10, 1, 1, 1, 12);
    auto r = open(file, io::FileFormat::PVR);
    EXPECT_EQ(r->getSurfaceCount(), 10);
    EXPECT_EQ(r->getFormat(), SurfaceFormat(SurfaceFormat::A8B8G8R8));
    for (int m = 0; m < 10; ++m) {
        const int w = std::max(512 >> m, 1), h = std::max(256 >> m, 1);
        // Width and height describe the surface that comes next, so they must be asked for before
        // each read and shrink after it.
        EXPECT_EQ(r->getWidth(), w);
        EXPECT_EQ(r->getHeight(), h);
        Bytes out(size_t(w) * h * 4);
        r->readSurface(out.data(), w * 4, w, h, SurfaceFormat::A8B8G8R8);
        EXPECT_EQ(out, Bytes(out.size(), uint8_t(m)));
    }
    Bytes out(4);
    // The ten levels are used up; an eleventh read must throw and not return old data.
    EXPECT_THROW(r->readSurface(out.data(), 4, 1, 1, SurfaceFormat::A8B8G8R8), io::IOException);
}

TEST(ImageReaderPVR, CompressedSurfacesDecodeOrCopy) {
    // The first colour is little-endian 0xf800, full red in 5-6-5 bits, and the zero indices
    // select it for all 16 pixels.
    const Bytes block = {0x00, 0xf8, 0x00, 0x00, 0, 0, 0, 0};  // opaque red DXT1
    const Bytes file = pvr3(7, 0, 4, 4, block);
    Decoded d = readRGBA(file, io::FileFormat::PVR);
    EXPECT_EQ(Bytes(d.rgba.begin(), d.rgba.begin() + 4), (Bytes{255, 0, 0, 255}));
    auto r = open(file, io::FileFormat::PVR);
    Bytes raw(8);
    // Asking for the stored format returns the block as it is. The pitch of 8 is the size of a row
    // of blocks, which here is one DXT1 block.
    r->readSurface(raw.data(), 8, 4, 4, SurfaceFormat::DXT1);
    EXPECT_EQ(raw, block);
    // Asking for more than is stored is refused rather than read past the data.
    auto r2 = open(file, io::FileFormat::PVR);
    Bytes big(64 * 64 * 4);
    EXPECT_THROW(r2->readSurface(big.data(), 256, 64, 64, SurfaceFormat::A8B8G8R8), io::IOException);
}

TEST(ImageReaderPVR, CubeMapsArraysAndVolumesStayInBounds) {
    // 6 faces x 2 levels x 2 surfaces x 2 depth slices of 4x4 L8 (then 2x2): face f, surface s, slice d
    // of level m hold the byte 100 m + 10 f + 4 s + d.
    Bytes data;
    // The nesting is the file's order: level outermost, then array surface, face and depth slice.
    // The largest value is 100 + 50 + 4 + 1 = 155, so it fits a byte.
    for (int m = 0; m < 2; ++m)
        for (int s = 0; s < 2; ++s)
            for (int f = 0; f < 6; ++f)
                for (int d = 0; d < 2; ++d)
                    data.insert(data.end(), m ? 4 : 16, uint8_t(100 * m + 10 * f + 4 * s + d));
    const Bytes file = pvr3('l', 0x08, 4, 4, data, 2, 2, 6, 2);
    auto r = open(file, io::FileFormat::PVR);
    // The count covers mip levels alone; the faces, array surfaces and slices do not add to it.
    EXPECT_EQ(r->getSurfaceCount(), 2);
    Bytes out(16);
    r->readSurface(out.data(), 4, 4, 4, SurfaceFormat::L8);
    EXPECT_EQ(out, Bytes(16, 0));
    EXPECT_EQ(r->getWidth(), 2);
    // To reach the value 100 the reader must pass over the other 23 pieces of level 0, 23 * 16 =
    // 368 bytes. Stopping early would give a value below 100.
    r->readSurface(out.data(), 2, 2, 2, SurfaceFormat::L8);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), Bytes(4, 100));
    expectEveryTruncationFails(file, io::FileFormat::PVR, 13);
}

TEST(ImageReaderPVR, BadHeaders) {
    EXPECT_EQ(openError(pvr3(5, 0, 4, 4, Bytes(64)), io::FileFormat::PVR, "t.pvr"),
              "Unsupported surface format 0 while reading PVR texture: t.pvr");
    // The letters are packed low byte first: 'r' is 0x72 and 'g' is 0x67, hence 0x6772 in the
    // message.
    EXPECT_EQ(openError(pvr3('r' | 'g' << 8, 0x0808, 4, 4, Bytes(64)), io::FileFormat::PVR, "t.pvr"),
              "Unsupported PVR pixel format 0x808 0x6772 in t.pvr");
    // 65535 is over the size limit, while 16384 in the next check is within it: 4096 x 4096 blocks
    // of 8 bytes make the 134217728 bytes of that message.
    EXPECT_EQ(openError(pvr3(7, 0, 65535, 65535, Bytes(64)), io::FileFormat::PVR, "t.pvr"),
              "Unsupported image size 65535x65535 in t.pvr");
    // A header that promises far more than the file holds fails before allocating it.
    EXPECT_EQ(openError(pvr3(7, 0, 16384, 16384, Bytes(64)), io::FileFormat::PVR, "t.pvr"),
              "Failed to read 134217728 bytes from t.pvr");
    // 1000 mip levels do not fit a 4x4 picture, and in the check after it 7 faces are more than a
    // cube has.
    EXPECT_EQ(openError(pvr3(7, 0, 4, 4, Bytes(64), 1000), io::FileFormat::PVR, "t.pvr"),
              "Unsupported PVR texture layout in t.pvr");
    EXPECT_EQ(openError(pvr3(7, 0, 4, 4, Bytes(64), 1, 1, 7), io::FileFormat::PVR, "t.pvr"),
              "Unsupported PVR texture layout in t.pvr");
}

namespace {

// Writes an old-style PVR header and then the data. The mips word counts the levels beyond the
// first, and height comes before width.
Bytes legacyPvr(uint32_t length, uint32_t flags, int w, int h, uint32_t mips, const Bytes& data,
                uint32_t surfaces = 1) {
    Bytes b;
    for (uint32_t v : {length, uint32_t(h), uint32_t(w), mips, flags, uint32_t(data.size()), 32u, 0u, 0u, 0u,
                       0u, 0x21525650u, surfaces})
        putLE32(b, v);
    // The 13 words take 52 bytes. A length of 44 cuts off the last two, the surface count among
    // them, and 60 adds 8 zero bytes, so the data starts where the header says.
    b.resize(std::clamp<size_t>(length, 4, 1024), 0);  // a huge length word gets no body to match
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

}  // namespace

TEST(ImageReaderPVR, LegacyHeaders) {
    // 0x1a: A8R8G8B8, with one extra level.
    Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 21, 22, 23};
    auto r = open(legacyPvr(52, 0x1a, 2, 2, 1, data), io::FileFormat::PVR);
    // One extra level makes two surfaces: 2x2 at 16 bytes and 1x1 at 4, the 20 bytes of data.
    EXPECT_EQ(r->getSurfaceCount(), 2);
    EXPECT_EQ(r->getFormat(), SurfaceFormat(SurfaceFormat::A8R8G8B8));
    Bytes out(16);
    r->readSurface(out.data(), 8, 2, 2, SurfaceFormat::A8B8G8R8);
    // The stored order is blue, green, red, alpha, so 1, 2, 3, 4 becomes 3, 2, 1, 4 on conversion.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{3, 2, 1, 4}));
    r->readSurface(out.data(), 4, 1, 1, SurfaceFormat::A8R8G8B8);
    // Asked for in its own format, the second level comes back unchanged.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{20, 21, 22, 23}));
    // PVRTC with the alpha flag.
    auto p = open(legacyPvr(52, 0x8019, 8, 8, 0, Bytes(32)), io::FileFormat::PVR);
    // 8x8 pixels at 4 bits each are the 32 bytes supplied.
    EXPECT_EQ(p->getFormat(), SurfaceFormat(SurfaceFormat::RGBA_PVRTC_GL_4BPP));
    // A longer header is skipped; a 44-byte one has no surface count.
    EXPECT_EQ(open(legacyPvr(60, 0x16, 2, 1, 0, {5, 6}), io::FileFormat::PVR)->getFormat(),
              SurfaceFormat(SurfaceFormat::L8));
    EXPECT_EQ(open(legacyPvr(44, 0x16, 2, 1, 0, {5, 6}), io::FileFormat::PVR)->getSurfaceCount(), 1);

    // The message gives the format in decimal: 0x44 is 68.
    EXPECT_EQ(openError(legacyPvr(52, 0x44, 2, 2, 0, data), io::FileFormat::PVR, "o.pvr"),
              "Unsupported surface format 68 while reading PVR texture: o.pvr");
    EXPECT_EQ(openError(legacyPvr(20, 0x1a, 2, 2, 0, data), io::FileFormat::PVR, "o.pvr"),
              "Unsupported PVR header length 20 in o.pvr");
    // The header claims about 2 GB, while the builder writes at most 1024 header bytes; skipping
    // that far must end in an exception.
    EXPECT_THROW(open(legacyPvr(0x7fffffff, 0x1a, 2, 2, 0, data), io::FileFormat::PVR), lang::Exception);
    expectEveryTruncationFails(legacyPvr(52, 0x1a, 2, 2, 1, data), io::FileFormat::PVR);
}

// ---------------------------------------------------------------- WebP

// A lossless WebP of w x h whose entropy codes are all zero bits (no valid code), padded to bytes.
Bytes zeroCodedLosslessWebP(uint32_t w, uint32_t h, size_t bytes) {
    // The format stores width and height less one in 14 bits each, followed by the alpha bit at
    // position 28.
    const uint32_t bits = (w - 1) | (h - 1) << 14 | 1u << 28;
    Bytes vp8l = {0x2f, uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
    // The RIFF header takes 12 bytes and the chunk header 8, so 320 asks for a 300-byte payload.
    // The total must be at least 25, or the five bytes above would be cut.
    vp8l.resize(bytes - 20, 0);
    Bytes b = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own first 8 bytes: 12 + 300 = 312 for a file of 320.
    putLE32(b, uint32_t(12 + vp8l.size()));
    for (const char* p : {"WEBP", "VP8L"}) b.insert(b.end(), p, p + 4);
    putLE32(b, uint32_t(vp8l.size()));
    b.insert(b.end(), vp8l.begin(), vp8l.end());
    return b;
}

TEST(ImageReaderWebP, ALosslessHeaderIsBoundByTheFilesBytesBeforeDecoding) {
    struct Case {
        uint32_t w, h;
        size_t bytes;
        const char* error;
    };
    // 4097x4096 in 400 bytes is about 41,953 pixels a byte and is refused, while 4100x4100 in 600
    // is about 28,017 and goes on to libwebp. 4096x4096 in 320 is denser than both, at about
    // 52,429, but its total is within the free pixels.
    const Case cases[] = {
        // Beyond the free pixels, more than a byte's worth of pixels per byte: the reader refuses.
        {16383, 16383, 320, "Loading WebP image failed: a lossless image of 16383x16383 cannot come from 320 bytes"},
        {4097, 4096, 400, "Loading WebP image failed: a lossless image of 4097x4096 cannot come from 400 bytes"},
        // Within the bound, libwebp decodes it and finds the codes bad.
        {4096, 4096, 320, "Loading WebP image failed"},
        {4100, 4100, 600, "Loading WebP image failed"},
        {64, 64, 320, "Loading WebP image failed"},
    };
    for (const Case& c : cases) {
        const Bytes file = zeroCodedLosslessWebP(c.w, c.h, c.bytes);
        // The byte count is part of the expected message and of the bound, so the builder must hit
        // it exactly.
        ASSERT_EQ(file.size(), c.bytes);
        // The exact text tells who refused: the long message is the reader's bound and the short
        // one comes after libwebp has tried.
        EXPECT_EQ(openError(file, io::FileFormat::WEBP), c.error) << c.w << "x" << c.h;
    }
}

TEST(ImageReaderWebP, LosslessPlainColoursStillRead) {
    SKIP_WITHOUT_CONVERT();
    testing_support::TempDir dir;
    // ImageMagick's lossless plain colour: about 19,000 pixels a byte.
    run("convert -size 2048x2048 xc:'#336699' -define webp:lossless=true WEBP:" + dir.file("solid.webp"));
    // cwebp's fastest lossless mode spends no bits on the pixels at all: within the free pixels.
    run("convert -size 2048x2048 xc:'#336699' PNG24:" + dir.file("solid.png"));
    run("cwebp -quiet -lossless -z 0 " + dir.file("solid.png") + " -o " + dir.file("fast.webp"));
    for (const char* name : {"solid.webp", "fast.webp"}) {
        const Bytes file = readBytes(dir.file(name));
        // 2048 * 2048 / 16384 = 256, so this demands files under 256 bytes. Larger ones would not
        // come near the bound and would prove nothing about it.
        EXPECT_GT(int64_t(2048) * 2048, int64_t(file.size()) * 16384) << name;
        Decoded d = readRGBA(file, io::FileFormat::WEBP);
        EXPECT_EQ(d.width, 2048) << name;
        // The last pixel is checked because it is right only if the decode ran to the end of the
        // picture.
        EXPECT_EQ((Bytes(d.rgba.end() - 4, d.rgba.end())), (Bytes{0x33, 0x66, 0x99, 255})) << name;
    }
}

TEST(ImageReaderWebP, CorruptFiles) {
    EXPECT_EQ(openError(Bytes(), io::FileFormat::WEBP), "Loading WebP image failed");
    EXPECT_EQ(openError(Bytes(64, 7), io::FileFormat::WEBP), "Loading WebP image failed");
    SKIP_WITHOUT_CONVERT();
    testing_support::TempDir dir;
    const Bytes webp = readBytes(makeImage(dir, "a.webp", 24, 16, "-quality 70 WEBP:"));
    // Shows that the whole file reads, so that the failures of its prefixes are due to the cuts.
    EXPECT_EQ(readRGBA(webp, io::FileFormat::WEBP).width, 24);
    expectEveryTruncationFails(webp, io::FileFormat::WEBP, 5);
}
