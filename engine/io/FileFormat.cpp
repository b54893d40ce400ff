/*
 * Works out the kind of a file from its content or its name. detectFileFormat compares the first
 * four bytes, fetched by peek without moving the stream, with known signatures, and hands the
 * stream's name to getFileFormat when none fits. The name table serves both directions: extension
 * to id, and id to name.
 */
#include "engine/io/FileFormat.h"

#include <cstdint>
#include <cstring>
#include <optional>

namespace io {

namespace {

// One run of NUL-terminated names per id, ended by an empty name.
const char* const kNames[FileFormat::kCount] = {
    "UNKNOWN\0", "BMP\0",       "TGA\0", "JPG\0JPEG\0", "DDS\0", "PSD\0", "PNG\0", "PCX\0",  "PNM\0",
    "GIF\0",     "TIF\0TIFF\0", "PVR\0", "WAV\0",       "MP3\0", "HGR\0", "RAW\0", "WEBP\0", "OGG\0",
};

// Changes only ASCII letters, so the result does not depend on the locale.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The 32-bit big-endian value at offset, leaving the stream where it was.
std::optional<uint32_t> peek(InputStream& stream, int offset) {
    int available = stream.available();
    // A stream that cannot tell its length answers -1 and stops here too, unread; its kind then
    // comes from its name.
    if (available < offset + 4) return std::nullopt;
    int k = stream.skip(offset);
    std::optional<uint32_t> result;
    if (k >= offset) {
        unsigned char b[4];
        int c = stream.read(b, 4);
        if (c >= 4) result = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
        // Undone in two steps, by the counts really read and skipped, so a short read or skip is
        // also taken back.
        if (c > 0) stream.seek(-c, 1);
    }
    if (k > 0) stream.seek(-k, 1);
    return result;
}

}  // namespace

int getFileFormat(const std::string& fileName) {
    size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) return 0;
    std::string ext = upper(fileName.substr(dot + 1));
    for (int id = 0; id < FileFormat::kCount; ++id) {
        // For "JPG\0JPEG\0" the step is 4 to reach "JPEG", then 5 to reach the literal's own
        // closing NUL, which ends the loop. An empty extension therefore matches nothing.
        for (const char* name = kNames[id]; *name; name += std::strlen(name) + 1) {
            if (ext == name) return id;
        }
    }
    return 0;
}

const char* getFileFormatName(int id) {
    if (id < 0 || id >= FileFormat::kCount) return kNames[0];
    // The pointer stands at the first name of the run, so id 3 gives "JPG".
    return kNames[id];
}

int detectFileFormat(InputStream& stream) {
    std::optional<uint32_t> v = peek(stream, 0);
    if (v) {
        uint32_t x = *v;
        if ((x >> 16) == 0x424D) return FileFormat::BMP;
        if ((x >> 8) == 0xFFD8FF) return FileFormat::JPG;
        if (x == 0x44445320) return FileFormat::DDS;
        if (x == 0x38425053) return FileFormat::PSD;
        if (x == 0x89504E47) return FileFormat::PNG;
        if (x == 0x47494638) return FileFormat::GIF;
        if (x == 0x49492A00 || x == 0x4D4D002A) return FileFormat::TIF;
        if (x == 0x50565202 || x == 0x50565203) return FileFormat::PVR;
        if ((x >> 16) == 0xFFFB || (x >> 8) == 0x494433) return FileFormat::MP3;
        if (x == 0x68677266) return FileFormat::HGR;
        // WAV and WEBP share these first four bytes; the four at offset 8 tell them apart. Any
        // other value there leaves the decision to the name.
        if (x == 0x52494646) {
            std::optional<uint32_t> tag = peek(stream, 8);
            if (tag && *tag == 0x57415645) return FileFormat::WAV;
            if (tag && *tag == 0x57454250) return FileFormat::WEBP;
        }
    }
    // TGA, PCX, PNM, RAW and OGG have no signature test above and are recognised by extension
    // alone.
    return getFileFormat(stream.toString());
}

}  // namespace io
