#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/img/SurfaceFormat.h"
#include "engine/io/InputStream.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace img {

// Decodes an image file (BMP, TGA, JPEG, PNG, PVR, WebP) from a stream into pixels of any
// SurfaceFormat. BMP, TGA and JPEG rows are read from the stream by readSurface; PNG, PVR and
// WebP are decoded whole when the reader is opened. Every failure is an exception.
class ImageReader : public lang::Object {
public:
    // A stored image. Its bytes are left uninitialised when it is made: every
    // decoder writes all of them, and the pages of a large image that a
    // decoder never reaches (a file that fails early) cost no memory.
    struct Surface {
        std::unique_ptr<uint8_t[]> pixels;
        size_t size = 0;
        int width = 0;
        int height = 0;

        void allocate(size_t bytes) {
            pixels.reset(new uint8_t[bytes]);
            size = bytes;
        }
    };

    // Opens the reader for the io::FileFormat id: parses the header and decodes PNG, PVR and WebP.
    ImageReader(const lang::Ptr<io::InputStream>& stream, int fileFormat);
    ~ImageReader() override;

    ImageReader(const ImageReader&) = delete;
    ImageReader& operator=(const ImageReader&) = delete;

    // Size of the surface that readSurface delivers next.
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    SurfaceFormat getFormat() const { return format_; }
    SurfaceFormat getPaletteFormat() const { return paletteFormat_; }
    int getSurfaceCount() const { return surfaceCount_; }
    int getFileFormat() const { return fileFormat_; }

    // Writes the current surface into dst (rows dstPitch bytes apart) in dstFormat and moves on to
    // the next one. width and height describe the destination: for BMP, TGA and JPEG they must
    // hold the whole image; for stored surfaces they may not exceed it.
    void readSurface(uint8_t* dst, int dstPitch, int width, int height, SurfaceFormat dstFormat,
                     const void* dstPalette = nullptr, SurfaceFormat dstPaletteFormat = SurfaceFormat());

    struct JpegState;

    // The bound of lossless WebP images: up to this many pixels from any
    // file, beyond it a byte of file for each WEBP_LOSSLESS_PIXELS_PER_BYTE
    // pixels (a plain colour made by common encoders needs about 24,000).
    static constexpr int64_t WEBP_LOSSLESS_FREE_PIXELS = int64_t(4096) * 4096;
    static constexpr int64_t WEBP_LOSSLESS_PIXELS_PER_BYTE = 32768;

private:
    void readFully(void* buffer, int n);
    void readPalette(int entrySize, int count, uint8_t* destination);
    void checkSize(int64_t width, int64_t height);
    void readBMP();
    void readTGA();
    void readJPEG();
    void readPNG();
    void readPVR();
    void readWebP();
    void readRows(uint8_t* dst, int dstPitch, SurfaceFormat dstFormat, const void* dstPalette,
                  SurfaceFormat dstPaletteFormat);
    void readRLERow(uint8_t* row);
    // Refuses a header whose pixels need more bytes than the stream still
    // holds, before anyone allocates for them.
    void requireBytes(int64_t bytes);
    void copySurface(uint8_t* dst, int dstPitch, int width, int height, SurfaceFormat dstFormat,
                     const void* dstPalette, SurfaceFormat dstPaletteFormat);
    void destroyJpeg();

    lang::Ptr<io::InputStream> stream_;
    int width_ = 0;
    int height_ = 0;
    int bitsPerPixel_ = 0;
    int pitch_ = 0;
    int surfaceCount_ = 1;
    int imageCount_ = 0;
    int currentSurface_ = 0;
    uint8_t palette_[256 * 4] = {};
    SurfaceFormat format_;
    SurfaceFormat paletteFormat_;
    int fileFormat_ = 0;
    bool bottomUp_ = false;
    bool rle_ = false;
    // A TGA run-length packet may go on into the next row: what is left of
    // the packet being decoded.
    int rleLeft_ = 0;
    bool rleRun_ = false;
    uint8_t rlePixel_[4] = {};
    bool rowsRead_ = false;
    std::unique_ptr<JpegState> jpeg_;
    std::vector<Surface> surfaces_;
    std::vector<uint8_t> rowBuffer_;
};

}  // namespace img
