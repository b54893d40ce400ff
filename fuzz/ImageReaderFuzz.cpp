// Feeds arbitrary bytes to the image reader: the format comes from the bytes (as a loader would
// detect it); bytes with no magic are tried as TGA and PVR, which have none. Every failure must be
// an exception; the decoded surfaces are converted into a few destination formats.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "engine/img/ImageReader.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/FileFormat.h"

namespace {

// Keeps one input's decoding within a fuzzer's memory budget.
constexpr int64_t kMaxTexels = int64_t(1) << 22;

void decode(const uint8_t* data, size_t size, int format) {
    try {
        lang::Ptr<io::InputStream> in(new io::ByteArrayInputStream(data, int(size)));
        lang::Ptr<img::ImageReader> reader(new img::ImageReader(in, format));
        const img::SurfaceFormat targets[] = {img::SurfaceFormat::A8B8G8R8, img::SurfaceFormat::R5G6B5,
                                              img::SurfaceFormat::A16B16G16R16F};
        for (int s = 0; s < reader->getSurfaceCount() && s < 16; ++s) {
            const int w = reader->getWidth(), h = reader->getHeight();
            if (int64_t(w) * h > kMaxTexels) return;
            const img::SurfaceFormat target = targets[s % 3];
            const int pitch = int(target.getMemoryUsage(w, 1));
            std::vector<uint8_t> pixels(size_t(pitch) * size_t(h));
            reader->readSurface(pixels.data(), pitch, w, h, target);
        }
    } catch (const std::exception&) {
        // Refusing bad input is the expected outcome.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (size_t(1) << 24)) return 0;
    io::ByteArrayInputStream probe(data, int(size));
    const int format = io::detectFileFormat(probe);
    switch (format) {
        case io::FileFormat::BMP:
        case io::FileFormat::JPG:
        case io::FileFormat::PNG:
        case io::FileFormat::PVR:
        case io::FileFormat::WEBP:
            decode(data, size, format);
            break;
        default:
            decode(data, size, io::FileFormat::TGA);
            decode(data, size, io::FileFormat::PVR);
            break;
    }
    return 0;
}
