#pragma once

#include <string>

#include "engine/io/InputStream.h"

namespace io {

// The numbering of file kinds shared by the image reader and writer, the
// texture loading and the 2D asset loaders.
struct FileFormat {
    enum Id : int {
        UNKNOWN = 0,
        BMP = 1,
        TGA = 2,
        JPG = 3,
        DDS = 4,
        PSD = 5,
        PNG = 6,
        PCX = 7,
        PNM = 8,
        GIF = 9,
        TIF = 10,
        PVR = 11,
        WAV = 12,
        MP3 = 13,
        HGR = 14,
        RAW = 15,
        WEBP = 16,
        OGG = 17,
    };
    static constexpr int kCount = 18;
};

// The id of a file name by its extension (0 when nothing matches).
int getFileFormat(const std::string& fileName);
// The name of an id ("UNKNOWN" for ids outside the table).
const char* getFileFormatName(int id);
// The id from the stream's first bytes, else from its name's extension. At
// most 8 bytes are read and the stream's position is restored.
int detectFileFormat(InputStream& stream);

}  // namespace io
