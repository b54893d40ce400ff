/*
 * Encodes an image held in memory and sends it to an output stream as JPEG, PNG or plain bytes.
 * The public methods check the arguments, convert the pixels to the layout the library expects and
 * drive libjpeg or libpng, whose output comes back through callbacks that write to the stream.
 * Both libraries leave on errors by longjmp, which must not skip destructors. A stream exception
 * is therefore stored in a context struct, the library unwinds to a helper that returns false, and
 * the public method rethrows it.
 */
#include "engine/img/ImageWriter.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <vector>

#include "engine/io/FileFormat.h"
#include "engine/io/IOException.h"
#include "engine/lang/Format.h"

namespace img {

namespace {

// Runs before any size is computed or memory allocated from these sides. The stream serves just
// for its name in the message.
void checkImage(io::OutputStream& stream, const void* data, int width, int height) {
    if (!data || width < 1 || height < 1 || width > SurfaceFormat::MAX_DIMENSION ||
        height > SurfaceFormat::MAX_DIMENSION)
        throw io::IOException(lang::Format("Unsupported image size {0}x{1} while saving \"{2}\"",
                                           double(width), double(height), stream.toString()));
}

// ---------------------------------------------------------------- JPEG

constexpr int kJpegBufferSize = 16384;

struct JpegWriteContext;

// pub has to stay the first member: libjpeg hands back a pointer to it, and contextOf casts that
// to the whole struct. JpegDestination relies on the same layout.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    JpegWriteContext* context;
};

// Lives in the frame of writeJPEG, so it is still valid after a longjmp out of the library.
// created records whether cinfo needs destroying.
struct JpegWriteContext {
    jpeg_compress_struct cinfo;
    JpegErrorManager errorManager;
    jmp_buf jump;
    io::OutputStream* stream = nullptr;
    std::exception_ptr streamError;
    char message[JMSG_LENGTH_MAX] = {};
    bool created = false;
};

struct JpegDestination {
    jpeg_destination_mgr pub;
    JpegWriteContext* context;
    JOCTET* buffer;
};

JpegWriteContext* contextOf(j_common_ptr cinfo) {
    return reinterpret_cast<JpegErrorManager*>(cinfo->err)->context;
}

// libjpeg requires that error_exit does not return. The text is formatted first, then control goes
// to the setjmp in jpegCompress.
void jpegErrorExit(j_common_ptr cinfo) {
    JpegWriteContext* ctx = contextOf(cinfo);
    (*cinfo->err->format_message)(cinfo, ctx->message);
    longjmp(ctx->jump, 1);
}

void jpegOutputMessage(j_common_ptr) {}

// Writes n bytes; a stream failure is kept and the library unwound.
void jpegWrite(j_compress_ptr cinfo, const JOCTET* data, int n) {
    JpegDestination* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
    bool failed = false;
    try {
        dest->context->stream->write(data, n);
    } catch (...) {
        dest->context->streamError = std::current_exception();
        failed = true;
    }
    // ERREXIT leaves by longjmp, so it waits until the catch block has ended; jumping out of the
    // handler would skip the release of the caught exception.
    if (failed) ERREXIT(cinfo, JERR_FILE_WRITE);
}

// Called from jpeg_start_compress. The buffer comes from the image pool, so the library frees it,
// even after an error.
void jpegDestInit(j_compress_ptr cinfo) {
    JpegDestination* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
    dest->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kJpegBufferSize));
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJpegBufferSize;
}

// libjpeg expects the whole buffer to be written here, whatever free_in_buffer says. Returning
// FALSE would suspend compression.
boolean jpegDestEmpty(j_compress_ptr cinfo) {
    JpegDestination* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
    jpegWrite(cinfo, dest->buffer, kJpegBufferSize);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJpegBufferSize;
    return TRUE;
}

// Called from jpeg_finish_compress to write the partly filled last buffer: with 16000 bytes still
// free, the remaining 384 are sent.
void jpegDestTerm(j_compress_ptr cinfo) {
    JpegDestination* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
    const int used = kJpegBufferSize - int(dest->pub.free_in_buffer);
    if (used > 0) jpegWrite(cinfo, dest->buffer, used);
}

// Returns false when libjpeg failed, with the reason in ctx. It holds no object with a destructor,
// since longjmp would skip it; the pixel vector belongs to the caller.
bool jpegCompress(JpegWriteContext* ctx, const uint8_t* rgb, int width, int height, int quality) {
    ctx->cinfo.err = jpeg_std_error(&ctx->errorManager.pub);
    ctx->errorManager.context = ctx;
    ctx->errorManager.pub.error_exit = jpegErrorExit;
    ctx->errorManager.pub.output_message = jpegOutputMessage;
    // Armed after the error manager is set and before jpeg_create_compress, because that call can
    // already fail.
    if (setjmp(ctx->jump)) return false;
    jpeg_create_compress(&ctx->cinfo);
    ctx->created = true;
    JpegDestination* dest = static_cast<JpegDestination*>((*ctx->cinfo.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&ctx->cinfo), JPOOL_PERMANENT, sizeof(JpegDestination)));
    dest->context = ctx;
    dest->buffer = nullptr;
    dest->pub.init_destination = jpegDestInit;
    dest->pub.empty_output_buffer = jpegDestEmpty;
    dest->pub.term_destination = jpegDestTerm;
    ctx->cinfo.dest = &dest->pub;
    ctx->cinfo.image_width = JDIMENSION(width);
    ctx->cinfo.image_height = JDIMENSION(height);
    ctx->cinfo.input_components = 3;
    ctx->cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space to be set already and resets the quality, so the order of these calls
    // matters.
    jpeg_set_defaults(&ctx->cinfo);
    jpeg_set_quality(&ctx->cinfo, quality, TRUE);
    jpeg_start_compress(&ctx->cinfo, TRUE);
    // The library advances next_scanline. Row 2 of an image 10 pixels wide starts at byte 60;
    // size_t keeps the product from overflowing int.
    while (ctx->cinfo.next_scanline < ctx->cinfo.image_height) {
        JSAMPROW row[1] = {const_cast<JSAMPROW>(rgb + size_t(ctx->cinfo.next_scanline) * size_t(width) * 3)};
        jpeg_write_scanlines(&ctx->cinfo, row, 1);
    }
    jpeg_finish_compress(&ctx->cinfo);
    return true;
}

// ---------------------------------------------------------------- PNG

struct PngWriteContext {
    io::OutputStream* stream = nullptr;
    std::exception_ptr streamError;
    char message[200] = {};
};

// Keeps the text, cut to 199 characters, and returns. libpng then does the longjmp itself, to the
// setjmp armed last.
void pngError(png_structp png, png_const_charp message) {
    PngWriteContext* ctx = static_cast<PngWriteContext*>(png_get_error_ptr(png));
    if (message) std::snprintf(ctx->message, sizeof ctx->message, "%s", message);
}

void pngWarning(png_structp, png_const_charp) {}

void pngWriteData(png_structp png, png_bytep data, size_t length) {
    PngWriteContext* ctx = static_cast<PngWriteContext*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        ctx->stream->write(data, int(length));
    } catch (...) {
        ctx->streamError = std::current_exception();
        failed = true;
    }
    if (failed) png_error(png, "stream write failed");
}

// Passed explicitly because a null flush function makes libpng use its default, which treats the
// I/O pointer as a FILE.
void pngFlushData(png_structp) {}

// This and the next two helpers each arm setjmp anew, because a jump into a function that has
// already returned is undefined. They hold no objects with destructors.
bool pngWriteHeader(png_structp png, png_infop info, int width, int height, bool alpha) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The rows arrive with blue first, while PNG stores red first.
    png_set_bgr(png);
    png_write_info(png, info);
    return true;
}

bool pngWriteRow(png_structp png, uint8_t* row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_row(png, row);
    return true;
}

bool pngWriteEnd(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_end(png, info);
    return true;
}

// Releases the libpng structs on every exit from writePNG, including exceptions from fail or a
// vector allocation. info is still null if its creation failed.
struct PngWriteGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriteGuard() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

}  // namespace

void ImageWriter::write(io::OutputStream& stream, int fileFormat, const void* data, int width, int height,
                        SurfaceFormat format) {
    switch (fileFormat) {
        case io::FileFormat::JPG:
            writeJPEG(stream, data, width, height, format, 100);
            break;
        case io::FileFormat::PNG:
            writePNG(stream, data, width, height, format);
            break;
        case io::FileFormat::RAW: {
            checkImage(stream, data, width, height);
            const uint8_t* p = static_cast<const uint8_t*>(data);
            int64_t left = format.getMemoryUsage(width, height);
            // The length is passed as an int, so large images go out in pieces of at most 1 GiB;
            // 2.5 GiB takes three calls.
            while (left > 0) {
                const int n = int(std::min<int64_t>(left, 1 << 30));
                stream.write(p, n);
                p += n;
                left -= n;
            }
            break;
        }
        default:
            throw io::IOException(
                lang::Format("Unsupported ImageWriter file format {0}", io::getFileFormatName(fileFormat)));
    }
}

void ImageWriter::writeJPEG(io::OutputStream& stream, const void* data, int width, int height,
                            SurfaceFormat format, int quality) {
    checkImage(stream, data, width, height);
    const SurfaceFormat rgbFormat(SurfaceFormat::B8G8R8);
    // Three bytes per pixel without padding, the row layout jpegCompress assumes.
    std::vector<uint8_t> rgb(size_t(rgbFormat.getMemoryUsage(width, height)), 0);
    rgbFormat.copyRect(rgb.data(), width * 3, SurfaceFormat(), nullptr, format, data,
                       int(format.getMemoryUsage(width, 1)), SurfaceFormat(), nullptr, width, height);

    JpegWriteContext ctx;
    ctx.stream = &stream;
    const bool ok = jpegCompress(&ctx, rgb.data(), width, height, quality);
    // Done before any throw, so the library's memory is released on success and failure alike.
    if (ctx.created) jpeg_destroy_compress(&ctx.cinfo);
    if (!ok) {
        // The stream's own exception says more than libjpeg's write error, so it goes first and
        // keeps its type.
        if (ctx.streamError) std::rethrow_exception(ctx.streamError);
        throw io::IOException(
            lang::Format("JPEG writing failed while saving \"{0}\": {1}", stream.toString(), ctx.message));
    }
}

void ImageWriter::writePNG(io::OutputStream& stream, const void* data, int width, int height,
                           SurfaceFormat format) {
    checkImage(stream, data, width, height);
    // Declared before guard, so it outlives the png struct that points to it.
    PngWriteContext ctx;
    ctx.stream = &stream;
    PngWriteGuard guard;
    guard.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, pngError, pngWarning);
    if (!guard.png)
        throw io::IOException(
            lang::Format("png_create_write_struct failed while saving \"{0}\" ({1}x{2}, srcformat {3})",
                         stream.toString(), double(width), double(height), format.toString()));
    guard.info = png_create_info_struct(guard.png);
    if (!guard.info)
        throw io::IOException(
            lang::Format("png_create_info_struct failed while saving \"{0}\" ({1}x{2}, format {3})",
                         stream.toString(), double(width), double(height), format.toString()));
    png_set_write_fn(guard.png, &ctx, pngWriteData, pngFlushData);

    // Called after a helper returned false, when libpng is no longer on the stack and throwing is
    // allowed. It always throws.
    auto fail = [&]() {
        if (ctx.streamError) std::rethrow_exception(ctx.streamError);
        throw io::IOException(
            lang::Format("PNG writing failed while saving \"{0}\": {1}", stream.toString(), ctx.message));
    };

    const bool alpha = format.hasAlpha();
    const SurfaceFormat rowFormat(alpha ? SurfaceFormat::A8R8G8B8 : SurfaceFormat::R8G8B8);
    if (!pngWriteHeader(guard.png, guard.info, width, height, alpha)) fail();

    const size_t rowBytes = size_t(rowFormat.getMemoryUsage(width, 1));
    std::vector<uint8_t> row(rowBytes, 0);
    if (format.isCompressed()) {
        // Block-compressed sources are decoded whole; their rows are rows of blocks.
        std::vector<uint8_t> image(rowBytes * size_t(height), 0);
        rowFormat.copyRect(image.data(), int(rowBytes), SurfaceFormat(), nullptr, format, data,
                           int(format.getMemoryUsage(width, 1)), SurfaceFormat(), nullptr, width, height);
        for (int y = 0; y < height; ++y) {
            std::memcpy(row.data(), image.data() + size_t(y) * rowBytes, rowBytes);
            if (!pngWriteRow(guard.png, row.data())) fail();
        }
    } else {
        const uint8_t* src = static_cast<const uint8_t*>(data);
        const int64_t srcPitch = format.getMemoryUsage(width, 1);
        // Other formats are converted one row at a time, so the extra memory is a single row.
        for (int y = 0; y < height; ++y) {
            rowFormat.copyPixels(row.data(), SurfaceFormat(), nullptr, format, src, SurfaceFormat(), nullptr,
                                 width);
            if (!pngWriteRow(guard.png, row.data())) fail();
            src += srcPitch;
        }
    }
    if (!pngWriteEnd(guard.png, guard.info)) fail();
}

}  // namespace img
