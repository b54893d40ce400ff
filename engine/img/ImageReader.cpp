/*
 * Turns BMP, TGA, JPEG, PNG, PVR and WebP streams into pixel rows in a format the caller picks.
 * The constructor parses the header through the reader for the given file format and records size,
 * pixel format and palette. PNG, PVR and WebP images are fully loaded there into surfaces_, while
 * BMP, TGA and JPEG leave the stream at the pixel data. readSurface then either pulls those rows
 * from the stream, which works once, or hands out the stored surfaces one per call. The stream
 * must therefore stay untouched between construction and readSurface for the row formats. Errors
 * inside libjpeg and libpng unwind with longjmp to small wrapper functions, and the reader methods
 * turn the result into exceptions.
 */
#include "engine/img/ImageReader.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/FileFormat.h"
#include "engine/io/IOException.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"

namespace img {

namespace {

// Built byte by byte, so the result depends neither on the host's byte order nor on the alignment
// of p.
uint32_t le16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Products of header counts, held below a bound that no stream reaches.
constexpr int64_t kCapped = int64_t(1) << 40;
// Both arguments must be non-negative. The division tests the product before it is formed, so a *
// b cannot overflow: with a = b = 2^32, kCapped / b is 256, a exceeds it and the cap is returned.
int64_t capped(int64_t a, int64_t b) {
    if (a == 0 || b == 0) return 0;
    return a > kCapped / b ? kCapped : std::min(a * b, kCapped);
}

// Reads until n bytes or the end; returns the count.
int readSome(io::InputStream& stream, void* buffer, int n) {
    uint8_t* p = static_cast<uint8_t*>(buffer);
    int total = 0;
    // A stream may deliver fewer bytes than asked for in one call, so a short count means the end
    // only when read returns zero or less. Exceptions of the stream pass through to the caller.
    while (total < n) {
        const int got = stream.read(p + total, n - total);
        if (got <= 0) break;
        total += got;
    }
    return total;
}

// ---------------------------------------------------------------- JPEG

constexpr int kJpegBufferSize = 4096;

// pub must stay the first member: libjpeg only knows the address of pub, and jpegErrorExit casts
// it back to the whole struct to find jump.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// As with the error manager, pub has to come first for the casts from cinfo->src. The struct and
// its buffer live in libjpeg's permanent pool and go away with the decompressor; the stream is
// only borrowed.
struct JpegSource {
    jpeg_source_mgr pub;
    io::InputStream* stream;
    JOCTET* buffer;
    bool startOfFile;
};

// libjpeg requires that error_exit does not return. The jump target must belong to a function that
// is still running, which is why each wrapper that calls into the library arms s->error.jump anew.
void jpegErrorExit(j_common_ptr cinfo) {
    // Unwinds to the set-up point of the library call in progress; the reader throws from there.
    longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

// Replaces libjpeg's default, which prints messages to stderr.
void jpegOutputMessage(j_common_ptr) {}

void jpegSourceInit(j_decompress_ptr cinfo) {
    reinterpret_cast<JpegSource*>(cinfo->src)->startOfFile = true;
}

// Supplies the next chunk to libjpeg. A C++ exception must not travel through the library's C
// frames, so it is caught here and turned into a libjpeg error; ERREXIT comes after the handler
// has ended because it leaves by longjmp.
boolean jpegSourceFill(j_decompress_ptr cinfo) {
    JpegSource* src = reinterpret_cast<JpegSource*>(cinfo->src);
    int n = 0;
    bool failed = false;
    try {
        n = src->stream->read(src->buffer, kJpegBufferSize);
    } catch (...) {
        failed = true;
    }
    if (failed) ERREXIT(cinfo, JERR_FILE_READ);
    // An end before the first byte is an error, but an end later on is only a warning. A made-up
    // end-of-image marker then lets libjpeg finish a truncated file with the rows it could decode,
    // instead of asking for data forever.
    if (n <= 0) {
        if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = size_t(n);
    src->startOfFile = false;
    return TRUE;
}

// Refills until the rest of the skip lies inside the buffer. Skipping 5000 bytes with 4096
// buffered leaves 904, so one refill follows and, if that refill is full, the pointer advances by
// 904. Past the end of the stream each refill still yields two bytes, so the loop ends.
void jpegSourceSkip(j_decompress_ptr cinfo, long count) {
    JpegSource* src = reinterpret_cast<JpegSource*>(cinfo->src);
    if (count <= 0) return;
    while (count > long(src->pub.bytes_in_buffer)) {
        count -= long(src->pub.bytes_in_buffer);
        jpegSourceFill(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= size_t(count);
}

// Nothing to release: the buffer belongs to libjpeg's pool and the stream to the reader.
void jpegSourceTerm(j_decompress_ptr) {}

// ---------------------------------------------------------------- PNG

struct PngContext {
    // Borrowed from the reader for the duration of readPNG.
    io::InputStream* stream = nullptr;
    // Holds an exception thrown by the stream while libpng unwinds, so that readPNG can rethrow it
    // with its original type.
    std::exception_ptr streamError;
    char message[200] = {};
};

// Keeps the text for the exception that readPNG builds later; snprintf cuts it to 199 characters
// and a terminator.
void pngError(png_structp png, png_const_charp message) {
    PngContext* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
    std::snprintf(ctx->message, sizeof ctx->message, "%s", message ? message : "");
    // Returning lets libpng jump back to the set-up point of the call in progress.
}

// Warnings are dropped, and decoding goes on.
void pngWarning(png_structp, png_const_charp) {}

// libpng expects exactly length bytes or an error, so a short read is reported as the end of the
// file. As in the JPEG source, the exception is stored first and png_error is called outside the
// handler, since it does not return.
void pngReadData(png_structp png, png_bytep data, size_t length) {
    PngContext* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
    int n = 0;
    bool failed = false;
    try {
        n = length > size_t(INT_MAX) ? -1 : readSome(*ctx->stream, data, int(length));
    } catch (...) {
        ctx->streamError = std::current_exception();
        failed = true;
    }
    if (failed) png_error(png, "stream read failed");
    if (n != int(length)) png_error(png, "Unexpected end of file");
}

// Filled twice: pngReadHeader stores what the file declares, then pngPrepare overwrites it with
// the layout of the rows that libpng will deliver.
struct PngHeader {
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
};

// The library calls below each set their own return point; nothing with a destructor lives in them.
bool pngReadHeader(png_structp png, png_infop info, PngHeader* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    // readPNG has already consumed the eight signature bytes from the stream; without this call
    // libpng would look for them again and fail.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    png_get_IHDR(png, info, &out->width, &out->height, &out->bitDepth, &out->colourType, nullptr, nullptr,
                 nullptr);
    return true;
}

bool pngPrepare(png_structp png, png_infop info, PngHeader* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    // Depths of 1, 2 and 4 bits are widened to 8. For a palette image this also resolves the
    // indices to RGB, or RGBA with transparency, so only 8-bit palette images still report the
    // palette colour type afterwards.
    if (out->bitDepth < 8) png_set_expand(png);
    // A colour key (tRNS of a grey or RGB image) becomes an alpha channel, as
    // a palette's transparency does.
    if ((out->colourType == PNG_COLOR_TYPE_GRAY || out->colourType == PNG_COLOR_TYPE_RGB) &&
        png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    // Has to be requested before png_read_update_info, so that png_read_image merges the passes of
    // an interlaced file into complete rows.
    png_set_interlace_handling(png);
    // Applies the requested transformations to info. The second png_get_IHDR then reports the
    // result: an 8-bit RGB image with a colour key now reads as RGB with alpha, and readPNG
    // chooses its format from that.
    png_read_update_info(png, info);
    png_get_IHDR(png, info, &out->width, &out->height, &out->bitDepth, &out->colourType, nullptr, nullptr,
                 nullptr);
    return true;
}

// rows needs one pointer per image row, each to at least png_get_rowbytes bytes; readPNG compares
// that size with its own pitch first.
bool pngReadImage(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

// Frees the libpng structures on each way out of readPNG, including exceptions. info can still be
// null when its creation failed, hence the separate test.
struct PngReadGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReadGuard() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

}  // namespace

// ---------------------------------------------------------------- JPEG state

struct ImageReader::JpegState {
    // cinfo keeps pointers into error and into itself, so a JpegState must stay at one address
    // once opened; the reader holds it on the heap.
    jpeg_decompress_struct cinfo;
    JpegErrorManager error;
    // Set once jpeg_create_decompress has returned. destroyJpeg checks it so as not to destroy a
    // cinfo that was never initialised.
    bool created = false;
};

namespace {

// Sets up error handling and the stream source, then reads the header. On false the state may be
// half built, and the caller has to run destroyJpeg.
bool jpegOpen(ImageReader::JpegState* s, io::InputStream* stream) {
    s->cinfo.err = jpeg_std_error(&s->error.pub);
    s->error.pub.error_exit = jpegErrorExit;
    s->error.pub.output_message = jpegOutputMessage;
    // The error hooks and the jump point must be in place before jpeg_create_decompress, because
    // that call can already fail.
    if (setjmp(s->error.jump)) return false;
    jpeg_create_decompress(&s->cinfo);
    s->created = true;
    // The permanent pool lasts until jpeg_destroy_decompress, so the source outlives jpegOpen and
    // is still there when readRows fetches scanlines.
    JpegSource* src = static_cast<JpegSource*>((*s->cinfo.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&s->cinfo), JPOOL_PERMANENT, sizeof(JpegSource)));
    src->buffer = static_cast<JOCTET*>((*s->cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&s->cinfo),
                                                                    JPOOL_PERMANENT, kJpegBufferSize));
    src->stream = stream;
    src->startOfFile = true;
    src->pub.init_source = jpegSourceInit;
    src->pub.fill_input_buffer = jpegSourceFill;
    src->pub.skip_input_data = jpegSourceSkip;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = jpegSourceTerm;
    // An empty buffer makes libjpeg call jpegSourceFill for its first byte.
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    s->cinfo.src = &src->pub;
    // TRUE makes a file that holds only tables and no image an error. Afterwards out_color_space
    // holds libjpeg's default choice, which readJPEG checks.
    jpeg_read_header(&s->cinfo, TRUE);
    return true;
}

// The frame of jpegOpen is gone by now, so the jump point is set again. For a multi-scan file this
// call reads all scans, which makes it the costly step and the reason the limits are applied
// before it.
bool jpegStart(ImageReader::JpegState* s) {
    if (setjmp(s->error.jump)) return false;
    jpeg_start_decompress(&s->cinfo);
    return true;
}

// The memory libjpeg may take for one image. Progressive and multi-scan
// files keep every coefficient of the image (128 bytes an 8x8 block) while
// they are read, and each block costs the file at least a bit, so a file
// holds at most 8 blocks a byte: a header that declares far more blocks than
// its bytes can carry is refused before the buffers are made.
long jpegMemoryLimit(int available) {
    // Eight blocks a byte times 128 bytes a block gives the factor 1024, on top of a fixed 16 MiB.
    // A file of 100,000 bytes may thus use 16,777,216 + 102,400,000 = 119,177,216 bytes.
    constexpr long kBase = 16L << 20;
    if (available < 0) return 0;  // unknown size: the dimension bound alone
    return kBase + long(available) * 1024;
}

// Decodes the next scanline into row, which must hold output_width times output_components bytes.
// After false the decoder is of no further use, and readRows destroys it.
bool jpegReadRow(ImageReader::JpegState* s, uint8_t* row) {
    if (setjmp(s->error.jump)) return false;
    JSAMPROW rows[1] = {row};
    while (jpeg_read_scanlines(&s->cinfo, rows, 1) != 1) {
        // A suspending source never happens here; the loop only guards against a zero count.
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- reader

ImageReader::ImageReader(const lang::Ptr<io::InputStream>& stream, int fileFormat)
    : stream_(stream), fileFormat_(fileFormat) {
    // Tested before the switch because the readers, and the message of the default case,
    // dereference the stream.
    if (!stream_)
        throw io::IOException(lang::Format("Unsupported image file format while reading {0}", "(null)"));
    switch (fileFormat) {
        case io::FileFormat::BMP:
            readBMP();
            break;
        case io::FileFormat::TGA:
            readTGA();
            break;
        case io::FileFormat::JPG:
            readJPEG();
            break;
        case io::FileFormat::PNG:
            readPNG();
            break;
        case io::FileFormat::PVR:
            readPVR();
            break;
        case io::FileFormat::WEBP:
            readWebP();
            break;
        default:
            throw io::IOException(
                lang::Format("Unsupported image file format while reading {0}", stream_->toString()));
    }
}

// Matters for a JPEG that was opened but whose rows were never read; otherwise readRows has
// already released the decoder.
ImageReader::~ImageReader() {
    destroyJpeg();
}

// Can be called repeatedly or with no decoder present. jpeg_destroy_decompress must run before the
// state is freed, since the unique pointer alone would leave libjpeg's pools allocated.
void ImageReader::destroyJpeg() {
    if (jpeg_) {
        if (jpeg_->created) jpeg_destroy_decompress(&jpeg_->cinfo);
        jpeg_.reset();
    }
}

// Delivers all n bytes or throws. A count of zero or less reads nothing, which lets callers pass
// optional field lengths such as an empty TGA id directly.
void ImageReader::readFully(void* buffer, int n) {
    if (n <= 0) return;
    if (readSome(*stream_, buffer, n) != n)
        throw io::IOException(
            lang::Format("Failed to read {0} bytes from {1}", std::to_string(n), stream_->toString()));
}

// Converts count entries to four bytes each, with red first, the layout the callers label
// X8B8G8R8. destination must have room for count * 4 bytes; both callers limit count to 256.
void ImageReader::readPalette(int entrySize, int count, uint8_t* destination) {
    // Large enough for the widest entry a TGA header can state: 255 bits round up to 32 bytes.
    // Clearing it for each entry makes the fourth byte 0 when a 3-byte entry does not supply one.
    uint8_t b[32];
    for (int i = 0; i < count; ++i) {
        std::memset(b, 0, sizeof b);
        readFully(b, entrySize);
        uint8_t* d = destination + i * 4;
        if (entrySize == 2) {
            // 15/16-bit entries: 5 bits each of blue, green, red from the low bit up.
            const uint32_t v = le16(b);
            // Scales 0..31 to 0..255 so that both ends are met exactly: 31 gives 255, and 16 gives
            // 16 * 255 / 31 = 131.
            d[0] = uint8_t(((v >> 10) & 31) * 255 / 31);
            d[1] = uint8_t(((v >> 5) & 31) * 255 / 31);
            d[2] = uint8_t((v & 31) * 255 / 31);
            d[3] = 0;
        } else {
            d[0] = b[2];
            d[1] = b[1];
            d[2] = b[0];
            d[3] = b[3];
        }
    }
}

// Takes 64-bit values so that unsigned 32-bit header fields and negated heights arrive without
// wrapping. Callers run it before narrowing to int and before computing sizes from the dimensions.
void ImageReader::checkSize(int64_t width, int64_t height) {
    if (width < 1 || height < 1 || width > SurfaceFormat::MAX_DIMENSION ||
        height > SurfaceFormat::MAX_DIMENSION)
        throw io::IOException(lang::Format("Unsupported image size {0}x{1} in {2}", double(width),
                                           double(height), stream_->toString()));
}

// Rejects a header that promises more pixel data than the stream has left. A negative available()
// means the size is unknown; the test is then skipped and a short stream shows up in readFully
// instead.
void ImageReader::requireBytes(int64_t bytes) {
    const int available = stream_->available();
    if (available >= 0 && bytes > available)
        throw io::IOException(
            lang::Format("Failed to read {0} bytes from {1}", std::to_string(bytes), stream_->toString()));
}

// Parses the headers and palette and moves to the pixel data; the rows themselves are read later
// by readRows.
void ImageReader::readBMP() {
    const std::string name = stream_->toString();
    uint8_t file[14];
    readFully(file, 14);
    // The letters BM, bytes 0x42 and 0x4D, read as little-endian 0x4D42 = 19778.
    if (le16(file) != 19778)
        throw io::IOException(lang::Format("BMP {0} header corrupted, id invalid", name));
    const int64_t dataOffset = le32(file + 10);

    uint8_t h[64] = {};
    // The header begins with its own length, so those four bytes decide how many more to read.
    // They stay at the front of h, which keeps the offsets below equal to those in the format. The
    // limit of 64 is the size of h.
    readFully(h, 4);
    const uint32_t length = le32(h);
    if (length < 12 || length > 64)
        throw io::IOException(lang::Format("BMP {0} header corrupted, header wrong size", name));
    readFully(h + 4, int(length) - 4);

    int64_t width, height;
    int bpp, entrySize = 0;
    int64_t coloursUsed = 0, gap;
    // The 12-byte header has 16-bit sizes and 3-byte palette entries, and only 8 and 24 bits per
    // pixel are accepted with it.
    if (length == 12) {
        width = le16(h + 4);
        height = le16(h + 6);
        bpp = int(le16(h + 10));
        if (bpp == 8) {
            entrySize = 3;
        } else if (bpp != 24) {
            throw io::IOException(
                lang::Format("BMP {0} header corrupted, invalid bits per pixel ({1})", name, double(bpp)));
        }
        // 26 is the 14-byte file header plus this 12-byte header, both already read. What remains
        // is the distance to the pixel data, from which the palette is subtracted below.
        gap = dataOffset - 26;
    } else if (length == 40 || length == 64) {
        // Signed 32-bit sizes; a negative height means rows stored from the top.
        width = int32_t(le32(h + 4));
        height = int32_t(le32(h + 8));
        const uint32_t planes = le16(h + 12);
        bpp = int(le16(h + 14));
        const uint32_t compression = le32(h + 16);
        coloursUsed = le32(h + 32);
        if (bpp == 4 || bpp == 8) {
            entrySize = 4;
        } else if (bpp != 16 && bpp != 24 && bpp != 32) {
            throw io::IOException(
                lang::Format("BMP {0} header corrupted, invalid bits per pixel ({1})", name, double(bpp)));
        }
        if (planes != 1)
            throw io::IOException(
                lang::Format("BMP {0} header corrupted, invalid planes ({1})", name, double(planes)));
        if (compression != 0)
            throw io::IOException(lang::Format("BMP {0} header corrupted, invalid compression ({1})", name,
                                               double(compression)));
        // For an 8-bit image with a 40-byte header and data at 1078 this gives 1078 - 40 - 14 =
        // 1024, exactly the 256 entries of 4 bytes, so nothing is skipped after the palette.
        gap = dataOffset - int64_t(length) - 14;
    } else {
        throw io::IOException(lang::Format("BMP {0} header corrupted, invalid compression ({1})", name, 0.0));
    }

    bottomUp_ = true;
    // Negating in 64 bits also works for -2147483648, which has no positive 32-bit counterpart;
    // checkSize then judges the result.
    if (height < 0) {
        height = -height;
        bottomUp_ = false;
    }
    checkSize(width, height);

    if (entrySize) {
        // A count of zero means the full palette, 2^bpp entries: 16 for a 4-bit image and 256 for
        // an 8-bit one.
        const int64_t count = coloursUsed > 0 ? coloursUsed : (int64_t(1) << bpp);
        if (count > 256)
            throw io::IOException(lang::Format("BMP {0} header corrupted, invalid no of used colors ({1})",
                                               name, double(count)));
        // Indices beyond a shorter palette then give black rather than leftover data.
        std::memset(palette_, 0, sizeof palette_);
        readPalette(entrySize, int(count), palette_);
        gap -= count * entrySize;
    }
    // skip takes an int, so a 32-bit offset is covered in steps of at most 1 MiB. A gap of zero or
    // less means the pixel data is taken to start right here. If the stream ends early the loop
    // just stops, and the reads that follow report it.
    while (gap > 0) {
        const int step = int(std::min<int64_t>(gap, 1 << 20));
        const int skipped = stream_->skip(step);
        if (skipped <= 0) break;
        gap -= skipped;
    }

    width_ = int(width);
    height_ = int(height);
    bitsPerPixel_ = bpp;
    imageCount_ = 1;
    // Rows are padded to whole 32-bit words. Five pixels of 24 bits are 120 bits: (120 + 31) / 32
    // = 4 words, so 16 bytes of which 15 carry pixels.
    pitch_ = int(((width * bpp + 31) / 32) * 4);
    requireBytes(int64_t(pitch_) * height_);
    switch (bpp) {
        case 4:
            format_ = SurfaceFormat::P4;
            paletteFormat_ = SurfaceFormat::X8B8G8R8;
            break;
        case 8:
            format_ = SurfaceFormat::P8;
            paletteFormat_ = SurfaceFormat::X8B8G8R8;
            break;
        case 16:
            format_ = SurfaceFormat::R5G5B5;
            break;
        // Format names list channels from the high bits down, so R8G8B8 has blue first in memory,
        // as BMP and TGA store it. The JPEG and PNG readers deliver red first and use B8G8R8.
        case 24:
            format_ = SurfaceFormat::R8G8B8;
            break;
        default:
            format_ = SurfaceFormat::X8R8G8B8;
            break;
    }
}

// Reads header, id and colour map, and leaves the stream at the first pixel or run-length packet
// for readRows.
void ImageReader::readTGA() {
    const std::string name = stream_->toString();
    uint8_t h[18];
    readFully(h, 18);
    const int idLength = h[0], mapType = h[1], imageType = h[2];
    const int firstEntry = int(le16(h + 3)), mapLength = int(le16(h + 5)), entryBits = h[7];
    const int width = int(le16(h + 12)), height = int(le16(h + 14)), depth = h[16], descriptor = h[17];

    if (mapType > 1 || depth % 8 != 0 || (descriptor & 0xc0))
        throw io::IOException(lang::Format("Invalid bits per pixel in {0}", name));
    if (imageType > 8 && depth < 8)
        throw io::IOException(lang::Format("RLE Targa ({0}) not supported with 4-bit images", name));
    // Only the depths with a pixel format can be read; others would be read as nothing at all.
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32)
        throw io::IOException(lang::Format("Invalid bits per pixel in {0}", name));
    checkSize(width, height);

    // Unlike BMP, rows are packed without padding.
    pitch_ = width * ((depth + 7) / 8);
    // idLength is a single byte, so at most 255 bytes are read. Their content is ignored; they
    // only have to be consumed to reach the colour map.
    uint8_t id[256];
    readFully(id, idLength);

    // The map lies between the id and the pixels, so it has to be consumed whenever its length is
    // not zero, even if the pixels do not index it. Entries are stored from index 0, hence the
    // demand that firstEntry be 0.
    if (mapLength > 0) {
        if (mapLength > 256 || firstEntry != 0)
            throw io::IOException(lang::Format("Invalid color map length in {0}", name));
        readPalette((entryBits + 7) / 8, mapLength, palette_);
    } else if (mapType == 1) {
        throw io::IOException(lang::Format("Invalid color map type in {0}", name));
    } else {
        // Without a colour map an 8-bit image is grey: index i is the grey level i.
        for (int i = 0; i < 256; ++i) {
            palette_[i * 4] = palette_[i * 4 + 1] = palette_[i * 4 + 2] = uint8_t(i);
            palette_[i * 4 + 3] = 0;
        }
    }

    width_ = width;
    height_ = height;
    imageCount_ = 1;
    bitsPerPixel_ = depth;
    // With bit 0x20 set the first stored row is the top one; otherwise rows run from the bottom up
    // and readRows flips them.
    bottomUp_ = (descriptor & 0x20) == 0;
    rle_ = imageType > 8;
    // A run-length packet covers at most 128 pixels, with a packet byte and
    // at least one pixel value.
    const int64_t pixels = int64_t(width) * height;
    // A lower bound is enough to refuse absurd sizes early. For 100 x 100 pixels at 24 bits
    // run-length data needs at least (10000 + 127) / 128 = 79 packets of 4 bytes, 316 bytes, while
    // uncompressed data needs all 30,000.
    requireBytes(rle_ ? (pixels + 127) / 128 * (1 + depth / 8) : int64_t(pitch_) * height);
    switch (depth) {
        case 8:
            format_ = SurfaceFormat::P8;
            paletteFormat_ = SurfaceFormat::X8B8G8R8;
            break;
        case 16:
            format_ = SurfaceFormat::R5G5B5;
            break;
        case 24:
            format_ = SurfaceFormat::R8G8B8;
            break;
        // At 32 bits the fourth byte counts as alpha here, whereas readBMP treats it as unused.
        default:
            format_ = SurfaceFormat::A8R8G8B8;
            break;
    }
}

// Decodes one row of width_ pixels. rleLeft_, rleRun_ and rlePixel_ carry an unfinished packet
// over to the next call, so rows must be read in file order, starting with rleLeft_ at 0 as
// readRows sets it.
void ImageReader::readRLERow(uint8_t* row) {
    // Packets run on from row to row, as common writers make them; files
    // that end every packet at a row's end read the same either way.
    const int bytesPerPixel = bitsPerPixel_ / 8;
    int filled = 0;
    while (filled < width_) {
        if (rleLeft_ == 0) {
            uint8_t packet;
            readFully(&packet, 1);
            // The low seven bits hold the pixel count minus one and the top bit marks a run: 0x83
            // is a run of 4 pixels, 0x7f stands for 128 separate ones.
            rleLeft_ = (packet & 0x7f) + 1;
            rleRun_ = (packet & 0x80) != 0;
            if (rleRun_) readFully(rlePixel_, bytesPerPixel);
        }
        // Keeps a packet from writing past the row. With width 10, 8 pixels filled and a packet of
        // 5, two pixels go here and three stay in rleLeft_ for the next row.
        const int n = std::min(rleLeft_, width_ - filled);
        uint8_t* out = row + size_t(filled) * size_t(bytesPerPixel);
        if (rleRun_) {
            for (int i = 0; i < n; ++i) std::memcpy(out + i * bytesPerPixel, rlePixel_, size_t(bytesPerPixel));
        } else {
            // Reads only the pixels that belong to this row; the rest of the packet's values
            // remain in the stream for the next call.
            readFully(out, n * bytesPerPixel);
        }
        filled += n;
        rleLeft_ -= n;
    }
}

// Opens the decoder and starts decompression, but fetches no scanlines. On success jpeg_ stays
// alive until readRows has read the last row or the reader is destroyed.
void ImageReader::readJPEG() {
    const std::string name = stream_->toString();
    jpeg_ = std::make_unique<JpegState>();
    // Asked before jpegOpen, because the source reads ahead in 4096-byte chunks and the remaining
    // count would no longer reflect the whole file.
    const int available = stream_->available();
    bool ok = jpegOpen(jpeg_.get(), stream_.get());
    if (ok) {
        // Checked before decompression starts, which is when libjpeg makes
        // its buffers for the whole image.
        const int cs = jpeg_->cinfo.out_color_space;
        // Files whose default output is neither grey nor RGB, such as CMYK ones, are refused, as
        // no pixel format is chosen for them below.
        if (cs != JCS_GRAYSCALE && cs != JCS_RGB) ok = false;
        if (ok && (jpeg_->cinfo.image_width > unsigned(SurfaceFormat::MAX_DIMENSION) ||
                   jpeg_->cinfo.image_height > unsigned(SurfaceFormat::MAX_DIMENSION)))
            ok = false;
    }
    if (ok) {
        jpeg_->cinfo.mem->max_memory_to_use = jpegMemoryLimit(available);
        ok = jpegStart(jpeg_.get());
    }
    if (ok && (jpeg_->cinfo.output_width > unsigned(SurfaceFormat::MAX_DIMENSION) ||
               jpeg_->cinfo.output_height > unsigned(SurfaceFormat::MAX_DIMENSION)))
        ok = false;
    if (!ok) {
        // readJPEG runs inside the constructor, and a constructor that throws never gets its
        // destructor called, so libjpeg's memory has to be released here.
        destroyJpeg();
        throw io::IOException(lang::Format("JPEG {0} reading failed", name));
    }
    width_ = int(jpeg_->cinfo.output_width);
    height_ = int(jpeg_->cinfo.output_height);
    // One component for grey or three for RGB, matching the two colour spaces let through above.
    // Rows have no padding, so the pitch is simply width times components.
    const int components = jpeg_->cinfo.output_components;
    bitsPerPixel_ = 8 * components;
    pitch_ = width_ * components;
    imageCount_ = 1;
    bottomUp_ = false;
    format_ = jpeg_->cinfo.out_color_space == JCS_RGB ? SurfaceFormat::B8G8R8 : SurfaceFormat::L8;
}

// Decodes the whole image into one surface, after checking size and format at each stage before
// memory is committed.
void ImageReader::readPNG() {
    const std::string name = stream_->toString();
    uint8_t signature[8] = {};
    // readSome instead of readFully, so that a file shorter than eight bytes is also reported as
    // not being a PNG: the missing bytes stay zero and fail the comparison.
    readSome(*stream_, signature, 8);
    if (png_sig_cmp(signature, 0, 8) != 0)
        throw io::IOException(
            lang::Format("png_check_sig failed while loading \"{0}\". File is not png?", name));

    // Declared before guard so that it is destroyed after it; libpng holds pointers to ctx for
    // errors and reading until the guard frees its structures.
    PngContext ctx;
    ctx.stream = stream_.get();
    PngReadGuard guard;
    guard.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, pngError, pngWarning);
    if (!guard.png)
        throw io::IOException(lang::Format("png_create_read_struct failed while loading \"{0}\"", name));
    guard.info = png_create_info_struct(guard.png);
    if (!guard.info)
        throw io::IOException(lang::Format("png_create_info_struct failed while loading \"{0}\"", name));
    png_set_read_fn(guard.png, &ctx, pngReadData);

    // A failure of the stream itself is passed on as it was thrown.
    auto fail = [&]() {
        // Here the lambda itself throws, so the throw at the call site is never reached. Without a
        // stored exception it returns one built from the message in ctx.
        if (ctx.streamError) std::rethrow_exception(ctx.streamError);
        return io::IOException(
            lang::Format("PNG decoding failed while loading \"{0}\": {1}", name, ctx.message));
    };
    PngHeader header;
    if (!pngReadHeader(guard.png, guard.info, &header)) throw fail();
    if (header.bitDepth > 8)
        throw io::IOException(lang::Format(
            "Attempting to load PNG with unsupported larger than 8-bit color depth\nInput: {0}", name));
    // Runs on the size the file declares, before any row layout is computed from it.
    checkSize(header.width, header.height);
    if (!pngPrepare(guard.png, guard.info, &header)) throw fail();

    // The colour type is the one after pngPrepare, so grey images with fewer than 8 bits arrive as
    // plain 8-bit grey.
    switch (header.colourType) {
        case PNG_COLOR_TYPE_GRAY:
            format_ = SurfaceFormat::L8;
            break;
        case PNG_COLOR_TYPE_RGB:
            format_ = SurfaceFormat::B8G8R8;
            break;
        case PNG_COLOR_TYPE_PALETTE: {
            format_ = SurfaceFormat::P8;
            paletteFormat_ = SurfaceFormat::A8R8G8B8;
            // Indices beyond the file's palette come out as opaque white.
            std::memset(palette_, 0xff, sizeof palette_);
            png_colorp entries = nullptr;
            int count = 0;
            if (png_get_PLTE(guard.png, guard.info, &entries, &count) & PNG_INFO_PLTE) {
                for (int i = 0; i < std::min(count, 256); ++i) {
                    // Blue is stored first to match A8R8G8B8, the reverse of the order readPalette
                    // produces; paletteFormat_ tells copyPixels and copyRect which one applies.
                    palette_[i * 4] = entries[i].blue;
                    palette_[i * 4 + 1] = entries[i].green;
                    palette_[i * 4 + 2] = entries[i].red;
                    palette_[i * 4 + 3] = 255;
                }
            }
            png_bytep alphas = nullptr;
            int alphaCount = 0;
            if (png_get_tRNS(guard.png, guard.info, &alphas, &alphaCount, nullptr) & PNG_INFO_tRNS) {
                // tRNS may list fewer alphas than the palette has colours; the entries after them
                // keep the 255 set above.
                for (int i = 0; i < std::min(alphaCount, 256); ++i) palette_[i * 4 + 3] = alphas[i];
            }
            break;
        }
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            format_ = SurfaceFormat::A8L8;
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            format_ = SurfaceFormat::A8B8G8R8;
            break;
        default:
            std::snprintf(ctx.message, sizeof ctx.message, "unsupported colour type %d", header.colourType);
            throw fail();
    }
    width_ = int(header.width);
    height_ = int(header.height);
    bitsPerPixel_ = format_.getBitsPerPixel();
    pitch_ = int(format_.getMemoryUsage(width_, 1));
    // The row pointers below are pitch_ bytes apart while libpng writes png_get_rowbytes bytes to
    // each, so any difference would spill rows into each other or past the surface.
    if (png_get_rowbytes(guard.png, guard.info) != size_t(pitch_)) {
        std::snprintf(ctx.message, sizeof ctx.message, "unexpected row size");
        throw fail();
    }
    surfaceCount_ = imageCount_ = 1;
    // Deflate expands at most 1032 times, so a short file cannot hold a large image: refuse it
    // before allocating the image.
    const int available = stream_->available();
    // The extra byte per row is PNG's filter type. With 1000 bytes left the bound is 1,032,000 +
    // 65,536 = 1,097,536, so a 4096 x 4096 RGBA image, 16,385 * 4096 = 67,112,960 bytes, is
    // refused.
    if (available >= 0 && (int64_t(pitch_) + 1) * height_ > int64_t(available) * 1032 + 65536) {
        std::snprintf(ctx.message, sizeof ctx.message, "too little image data for %dx%d", width_, height_);
        throw fail();
    }

    Surface surface;
    surface.width = width_;
    surface.height = height_;
    surface.allocate(size_t(pitch_) * size_t(height_));
    // libpng writes through these pointers straight into the surface, so no copy is needed
    // afterwards. If decoding fails, the surface is dropped and surfaces_ stays empty.
    std::vector<png_bytep> rows(static_cast<size_t>(height_));
    for (int y = 0; y < height_; ++y) rows[size_t(y)] = surface.pixels.get() + size_t(y) * size_t(pitch_);
    if (!pngReadImage(guard.png, rows.data())) throw fail();
    surfaces_.push_back(std::move(surface));
}

// Reads both PVR header layouts and loads the stored mip levels into surfaces_, without decoding
// compressed formats. In both cases the total size is checked before the first surface is
// allocated.
void ImageReader::readPVR() {
    const std::string name = stream_->toString();
    // Each call advances the stream by four bytes, so the header fields have to be fetched one by
    // one in file order, including those that are not used.
    auto word = [this]() {
        uint8_t b[4];
        readFully(b, 4);
        return le32(b);
    };
    auto layoutError = [&]() {
        return lang::Exception(lang::Format("Unsupported PVR texture layout in {0}", name));
    };
    // Loads one level as it is stored. format_ must be set, and the size is compared with what the
    // stream has left before allocating.
    auto readStored = [&](Surface& s, int w, int h) {
        const int64_t bytes = format_.getMemoryUsage(w, h);
        const int available = stream_->available();
        if (bytes > INT_MAX || (available >= 0 && bytes > available))
            throw io::IOException(
                lang::Format("Failed to read {0} bytes from {1}", std::to_string(bytes), name));
        s.width = w;
        s.height = h;
        s.allocate(size_t(bytes));
        readFully(s.pixels.get(), int(bytes));
    };
    // Unlike the skipping in readBMP, an early end throws here, since later levels would otherwise
    // be read from the wrong place.
    auto skipStored = [&](int64_t bytes) {
        while (bytes > 0) {
            const int step = int(std::min<int64_t>(bytes, 1 << 20));
            const int skipped = stream_->skip(step);
            if (skipped <= 0)
                throw io::IOException(
                    lang::Format("Failed to read {0} bytes from {1}", std::to_string(bytes), name));
            bytes -= skipped;
        }
    };

    // Bytes of level m of the texture, once the format and size are known.
    auto levelBytes = [&](uint32_t m) {
        // Each side halves per level but stays at least 1: a width of 20 is 2 at level 3 and 1 at
        // level 5. m must be below 32 for the shift to be defined, which the mip limits ensure.
        return format_.getMemoryUsage(std::max(width_ >> m, 1), std::max(height_ >> m, 1));
    };
    // The stream's int sizes can hold no more than INT_MAX bytes.
    auto requireLayout = [&](int64_t total) {
        const int available = stream_->available();
        if (total > INT_MAX || (available >= 0 && total > available))
            throw io::IOException(
                lang::Format("Failed to read {0} bytes from {1}", std::to_string(total), name));
    };

    // Tells the two layouts apart: either the marker tested below, or the length of a legacy
    // header.
    const uint32_t first = word();
    paletteFormat_ = SurfaceFormat();
    if (first == 0x03525650u) {
        word();  // flags
        const uint32_t formatLow = word();
        const uint32_t formatHigh = word();
        word();  // colour space
        word();  // channel type
        const uint32_t height = word();
        const uint32_t width = word();
        // A zero in this or the next three counts is taken as one, so the products and loops below
        // have at least one element.
        const uint32_t depth = std::max<uint32_t>(word(), 1);
        const uint32_t surfaceTotal = std::max<uint32_t>(word(), 1);
        const uint32_t faces = std::max<uint32_t>(word(), 1);
        const uint32_t mips = std::max<uint32_t>(word(), 1);
        const uint32_t metadata = word();

        // A zero high word means the low word is the number of a predefined, here compressed,
        // format. Otherwise the low word spells the channel names and the high word gives their
        // bit widths.
        if (formatHigh == 0) {
            switch (formatLow) {
                case 0:
                    format_ = SurfaceFormat::RGB_PVRTC_GL_2BPP;
                    break;
                case 1:
                    format_ = SurfaceFormat::RGBA_PVRTC_GL_2BPP;
                    break;
                case 2:
                    format_ = SurfaceFormat::RGB_PVRTC_GL_4BPP;
                    break;
                case 3:
                    format_ = SurfaceFormat::RGBA_PVRTC_GL_4BPP;
                    break;
                case 6:
                    format_ = SurfaceFormat::ETC1_RGB_4BPP;
                    break;
                case 7:
                    format_ = SurfaceFormat::DXT1;
                    break;
                case 9:
                    format_ = SurfaceFormat::DXT3;
                    break;
                case 11:
                    format_ = SurfaceFormat::DXT5;
                    break;
                default:
                    throw lang::Exception(lang::Format(
                        "Unsupported surface format {0} while reading PVR texture: {1}", 0.0, name));
            }
        } else {
            struct Row {
                // One byte per channel with the first channel lowest, so for 5-6-5 the 6 of green
                // sits in the middle byte.
                uint32_t widths;
                const char* letters;
                SurfaceFormat::Type type;
            };
            static const Row rows[] = {
                {0x08, "a", SurfaceFormat::A8},
                {0x08, "l", SurfaceFormat::L8},
                {0x0808, "la", SurfaceFormat::A8L8},
                {0x050605, "rgb", SurfaceFormat::R5G6B5},
                {0x080808, "rgb", SurfaceFormat::B8G8R8},
                {0x01050505, "rgba", SurfaceFormat::R5G5B5A1},
                {0x04040404, "rgba", SurfaceFormat::R4G4B4A4},
                {0x08080808, "bgra", SurfaceFormat::A8R8G8B8},
                {0x08080808, "rgba", SurfaceFormat::A8B8G8R8},
            };
            bool found = false;
            for (const Row& r : rows) {
                uint32_t letters = 0;
                // Packs the letters in the same order as the file: "rgb" becomes 0x72 | 0x67 << 8
                // | 0x62 << 16 = 0x626772.
                for (size_t i = 0; r.letters[i]; ++i) letters |= uint32_t(uint8_t(r.letters[i])) << (8 * i);
                if (r.widths == formatHigh && letters == formatLow) {
                    format_ = r.type;
                    found = true;
                    break;
                }
            }
            if (!found)
                throw lang::Exception(lang::Format("Unsupported PVR pixel format 0x{0,x} 0x{1,x} in {2}",
                                                   double(formatHigh), double(formatLow), name));
        }
        checkSize(width, height);
        // Face f of level m is entry f x mips + m; only the first surface and depth slice are kept.
        if (mips > 32 || faces > 6) throw layoutError();
        // The metadata lies between the header and the first level and is not interpreted.
        skipStored(metadata);
        width_ = int(width);
        height_ = int(height);
        bitsPerPixel_ = format_.getBitsPerPixel();
        // Every level of every surface, face and slice lies in the file, so
        // the counts are bounded by its size before anything is read.
        const int64_t slices = capped(capped(surfaceTotal, faces), depth);
        int64_t total = 0;
        for (uint32_t m = 0; m < mips; ++m)
            total = std::min(total + capped(slices, levelBytes(m)), kCapped);
        requireLayout(total);
        surfaceCount_ = int(mips);
        // At most 32 * 6 = 192, by the limits checked above.
        imageCount_ = int(mips * faces);
        surfaces_.resize(size_t(imageCount_));
        for (uint32_t m = 0; m < mips; ++m) {
            const int w = std::max(width_ >> m, 1), h = std::max(height_ >> m, 1);
            const int64_t bytes = levelBytes(m);
            // Stored in the order surface, face, slice: the first surface's
            // faces each keep their first slice.
            for (uint32_t f = 0; f < faces; ++f) {
                // The file goes level by level, but surfaces_ groups by face so that readSurface
                // delivers one face's full chain before the next. With 3 mips, level 2 of face 1
                // lands at 1 * 3 + 2 = 5.
                readStored(surfaces_[size_t(f * mips + m)], w, h);
                skipStored(int64_t(depth - 1) * bytes);
            }
            // Passes over this level of the remaining surfaces. The product cannot overflow,
            // because it is part of the total that requireLayout limited to INT_MAX.
            skipStored(int64_t(surfaceTotal - 1) * faces * depth * bytes);
        }
    } else {
        // Legacy header: its length word comes first; fields up to offset 52.
        uint8_t h[52] = {};
        // The length word is already consumed, so h is filled from index 4 to keep the offsets
        // equal to those in the file. Fields that a shorter header lacks stay zero.
        const uint32_t length = first;
        if (length < 44)
            throw lang::Exception(
                lang::Format("Unsupported PVR header length {0} in {1}", double(length), name));
        readFully(h + 4, int(std::min<uint32_t>(length, 52)) - 4);
        // Goes past the unknown tail of a longer header, so that the stream stands at the first
        // level.
        if (length > 52) skipStored(int64_t(length) - 52);
        const uint32_t height = le32(h + 4), width = le32(h + 8), mips = le32(h + 12), flags = le32(h + 16);
        const uint32_t bpp = le32(h + 24);
        // The surface count at offset 48 exists only in headers of 52 bytes or more; a 44-byte
        // header describes a single surface.
        const uint32_t surfaceTotal = length >= 52 ? std::max<uint32_t>(le32(h + 48), 1) : 1;
        switch (flags & 0xff) {
            case 0x10:
                format_ = SurfaceFormat::R4G4B4A4;
                break;
            case 0x11:
                format_ = SurfaceFormat::R5G5B5A1;
                break;
            case 0x12:
                format_ = SurfaceFormat::A8B8G8R8;
                break;
            case 0x13:
                format_ = SurfaceFormat::R5G6B5;
                break;
            case 0x15:
                format_ = SurfaceFormat::B8G8R8;
                break;
            case 0x16:
                format_ = SurfaceFormat::L8;
                break;
            case 0x17:
                format_ = SurfaceFormat::A8L8;
                break;
            case 0x18:
                // Bit 0x8000 of the flags tells whether the PVRTC data carries alpha.
                format_ =
                    (flags & 0x8000) ? SurfaceFormat::RGBA_PVRTC_GL_2BPP : SurfaceFormat::RGB_PVRTC_GL_2BPP;
                break;
            case 0x19:
                format_ =
                    (flags & 0x8000) ? SurfaceFormat::RGBA_PVRTC_GL_4BPP : SurfaceFormat::RGB_PVRTC_GL_4BPP;
                break;
            case 0x1a:
                format_ = SurfaceFormat::A8R8G8B8;
                break;
            case 0x20:
                format_ = SurfaceFormat::DXT1;
                break;
            case 0x22:
                format_ = SurfaceFormat::DXT3;
                break;
            case 0x24:
                format_ = SurfaceFormat::DXT5;
                break;
            case 0x36:
                format_ = SurfaceFormat::ETC1_RGB_4BPP;
                break;
            default:
                throw lang::Exception(
                    lang::Format("Unsupported surface format {0} while reading PVR texture: {1}",
                                 double(flags & 0xff), name));
        }
        checkSize(width, height);
        // Here mips counts the levels after the first one, so 31 is the largest value that keeps
        // the shifts in range, and the loop below includes mips itself.
        if (mips > 31 || surfaceTotal > 6) throw layoutError();
        width_ = int(width);
        height_ = int(height);
        int64_t total = 0;
        // The limits just checked keep this sum small enough for 64 bits without capped.
        for (uint32_t m = 0; m <= mips; ++m) total += int64_t(surfaceTotal) * levelBytes(m);
        requireLayout(total);
        // Taken from the header instead of the format; the bound keeps the conversion to int from
        // giving a negative number.
        bitsPerPixel_ = int(std::min<uint32_t>(bpp, 128));
        surfaceCount_ = int(mips) + 1;
        imageCount_ = int(surfaceTotal) * surfaceCount_;
        surfaces_.resize(size_t(imageCount_));
        // Legacy files store each surface with all its levels before the next surface, so file
        // order and the order in surfaces_ agree and nothing is skipped.
        for (int s = 0; s < int(surfaceTotal); ++s) {
            for (int m = 0; m < surfaceCount_; ++m) {
                readStored(surfaces_[size_t(s * surfaceCount_ + m)], std::max(width_ >> m, 1),
                           std::max(height_ >> m, 1));
            }
        }
    }
}

// Loads the entire stream first, since libwebp decodes from one complete buffer, then decodes into
// a single surface.
void ImageReader::readWebP() {
    io::ByteArrayInputStream all(stream_.get());
    const uint8_t* data = all.getData();
    const size_t size = size_t(std::max(all.available(), 0));
    WebPBitstreamFeatures features;
    if (!data || WebPGetFeatures(data, size, &features) != VP8_STATUS_OK)
        throw lang::Exception(lang::Format("Loading WebP image failed"));
    checkSize(features.width, features.height);
    // Refused before the image is allocated: a container that claims more
    // bytes than the file has (cut short), and a lossy image with fewer bytes
    // than its macroblocks need (each codes its prediction modes, over a bit).
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && uint64_t(le32(data + 4)) + 8 > size)
        throw lang::Exception(lang::Format("Loading WebP image failed"));
    // Macroblocks cover 16 x 16 pixels, with partial ones counted whole: 100 x 50 pixels take 7 *
    // 4 = 28.
    const int64_t macroblocks = int64_t((features.width + 15) / 16) * ((features.height + 15) / 16);
    // Format 1 is lossy. A file of 1000 bytes may claim up to 64,000 macroblocks, so 4096 x 4096
    // pixels, which need 65,536, are refused.
    if (features.format == 1 && macroblocks > int64_t(size) * 64)
        throw lang::Exception(lang::Format("Loading WebP image failed"));
    // A lossless code may spend no bits at all on a pixel, so its size says
    // little about the image's: beyond WEBP_LOSSLESS_FREE_PIXELS a lossless
    // image must come with a byte for every WEBP_LOSSLESS_PIXELS_PER_BYTE
    // pixels, more than encoders need for a plain colour. Refused here, a
    // header cannot make libwebp allocate and walk a huge image.
    const int64_t pixels = int64_t(features.width) * features.height;
    if (features.format != 1 && pixels > WEBP_LOSSLESS_FREE_PIXELS &&
        pixels > int64_t(size) * WEBP_LOSSLESS_PIXELS_PER_BYTE)
        throw lang::Exception(lang::Format("Loading WebP image failed: a lossless image of {0}x{1} cannot come from {2} bytes",
                                           double(features.width), double(features.height), double(size)));
    width_ = features.width;
    height_ = features.height;
    format_ = features.has_alpha ? SurfaceFormat::A8B8G8R8 : SurfaceFormat::B8G8R8;
    bitsPerPixel_ = format_.getBitsPerPixel();
    pitch_ = int(format_.getMemoryUsage(width_, 1));
    surfaceCount_ = imageCount_ = 1;
    Surface surface;
    surface.width = width_;
    surface.height = height_;
    surface.allocate(size_t(pitch_) * size_t(height_));
    // Both calls write red first, which fits the two formats chosen above, and take the buffer
    // size so that libwebp can refuse a buffer that is too small. They return null on failure.
    const uint8_t* ok = features.has_alpha
                            ? WebPDecodeRGBAInto(data, size, surface.pixels.get(), surface.size, pitch_)
                            : WebPDecodeRGBInto(data, size, surface.pixels.get(), surface.size, pitch_);
    if (!ok) throw lang::Exception(lang::Format("Loading WebP image failed"));
    surfaces_.push_back(std::move(surface));
}

// BMP, TGA and JPEG can be read once, in their full size, into a destination at least that large.
// The other formats deliver the next stored surface on each call, and there width and height may
// be smaller than the surface but not larger.
void ImageReader::readSurface(uint8_t* dst, int dstPitch, int width, int height, SurfaceFormat dstFormat,
                              const void* dstPalette, SurfaceFormat dstPaletteFormat) {
    if (fileFormat_ == io::FileFormat::BMP || fileFormat_ == io::FileFormat::TGA ||
        fileFormat_ == io::FileFormat::JPG) {
        if (rowsRead_)
            throw io::IOException(lang::Format("No more surfaces to read in {0}", stream_->toString()));
        if (width < width_ || height < height_)
            throw io::IOException(lang::Format("Destination too small for the {0}x{1} surface of {2}",
                                               double(width_), double(height_), stream_->toString()));
        if (dstPitch < dstFormat.getMemoryUsage(width_, 1))
            throw io::IOException(lang::Format("Destination pitch {0} too small for {1}", double(dstPitch),
                                               stream_->toString()));
        // Set before reading, so that a failure midway is final: the stream has moved on and a
        // second attempt would start in the middle of the data.
        rowsRead_ = true;
        readRows(dst, dstPitch, dstFormat, dstPalette, dstPaletteFormat);
    } else {
        copySurface(dst, dstPitch, width, height, dstFormat, dstPalette, dstPaletteFormat);
    }
}

// Reads height_ rows in file order, converting each on its own, so only one source row is held in
// memory. readSurface has already checked that dst is large enough.
void ImageReader::readRows(uint8_t* dst, int dstPitch, SurfaceFormat dstFormat, const void* dstPalette,
                           SurfaceFormat dstPaletteFormat) {
    rowBuffer_.assign(size_t(std::max(pitch_, 4)), 0);
    // No packet is pending at the start of the image.
    rleLeft_ = 0;
    const bool jpeg = fileFormat_ == io::FileFormat::JPG;
    if (jpeg && !jpeg_) throw io::IOException(lang::Format("JPEG {0} reading failed", stream_->toString()));
    for (int i = 0; i < height_; ++i) {
        if (jpeg) {
            if (!jpegReadRow(jpeg_.get(), rowBuffer_.data())) {
                destroyJpeg();
                throw io::IOException(lang::Format("JPEG {0} reading failed", stream_->toString()));
            }
        } else if (rle_) {
            readRLERow(rowBuffer_.data());
        } else {
            readFully(rowBuffer_.data(), pitch_);
        }
        // The first stored row of a bottom-up image goes to the last destination row: with height
        // 4, rows 0, 1, 2, 3 land in 3, 2, 1, 0.
        const int row = bottomUp_ ? height_ - 1 - i : i;
        // The 64-bit product avoids int overflow for tall images with a wide pitch.
        uint8_t* out = dst + int64_t(row) * dstPitch;
        // Copies only the bytes that hold pixels, rounded up, and leaves out the file's row
        // padding, for which the destination may have no room. Five 4-bit pixels take (20 + 7) / 8
        // = 3 bytes of a 4-byte row.
        if (dstFormat == format_) {
            std::memcpy(out, rowBuffer_.data(),
                        size_t((int64_t(width_) * format_.getBitsPerPixel() + 7) / 8));
        } else {
            dstFormat.copyPixels(out, dstPaletteFormat, dstPalette, format_, rowBuffer_.data(),
                                 paletteFormat_, palette_, width_);
        }
    }
    // Frees the decoder as soon as the last row is out rather than keeping its buffers until the
    // reader is destroyed.
    if (jpeg) destroyJpeg();
}

// Hands out surfaces_[currentSurface_] and moves on to the next one, so the order of calls is the
// order in which the surfaces were stored.
void ImageReader::copySurface(uint8_t* dst, int dstPitch, int width, int height, SurfaceFormat dstFormat,
                              const void* dstPalette, SurfaceFormat dstPaletteFormat) {
    if (currentSurface_ >= int(surfaces_.size()))
        throw io::IOException(lang::Format("No more surfaces to read in {0}", stream_->toString()));
    const Surface& s = surfaces_[size_t(currentSurface_)];
    if (width > s.width || height > s.height)
        throw io::IOException(lang::Format("Requested {0}x{1} exceeds the surface of {2}", double(width),
                                           double(height), stream_->toString()));
    // Compressed data is copied as a whole when no conversion is needed. dst must hold s.size
    // bytes; dstPitch plays no part, and the full surface is written even if a smaller width or
    // height was requested.
    if (format_.isCompressed() && dstFormat == format_) {
        std::memcpy(dst, s.pixels.get(), s.size);
    } else {
        if (dstPitch < dstFormat.getMemoryUsage(width, 1))
            throw io::IOException(lang::Format("Destination pitch {0} too small for {1}", double(dstPitch),
                                               stream_->toString()));
        // The source pitch follows from the surface's own width, not the requested one, so a
        // narrower request still steps through the rows correctly.
        dstFormat.copyRect(dst, dstPitch, dstPaletteFormat, dstPalette, format_, s.pixels.get(),
                           int(format_.getMemoryUsage(s.width, 1)), paletteFormat_, palette_, width, height);
    }
    // Advanced only after the copy, so a call refused by one of the checks above can be repeated
    // for the same surface.
    ++currentSurface_;
    if (currentSurface_ < int(surfaces_.size())) {
        // width_ and height_ now describe the surface that the next call will deliver; after the
        // last surface they keep its size.
        width_ = surfaces_[size_t(currentSurface_)].width;
        height_ = surfaces_[size_t(currentSurface_)].height;
    }
}

}  // namespace img
