#pragma once

#include "engine/img/SurfaceFormat.h"
#include "engine/io/OutputStream.h"

namespace img {

// Writes an image held in memory (top row first, rows of getMemoryUsage(width, 1) bytes) to a
// stream as PNG, JPEG or raw bytes, converting from any SurfaceFormat. Failures of the libraries
// and of the stream are exceptions; nothing ends the process.
class ImageWriter {
public:
    // io::FileFormat JPG (quality 100), PNG or RAW; any other id raises io::IOException.
    static void write(io::OutputStream& stream, int fileFormat, const void* data, int width, int height,
                      SurfaceFormat format);
    static void writeJPEG(io::OutputStream& stream, const void* data, int width, int height,
                          SurfaceFormat format, int quality);
    static void writePNG(io::OutputStream& stream, const void* data, int width, int height,
                         SurfaceFormat format);
};

}  // namespace img
