// Decoding a 2048x2048 image through img::ImageReader against the library called directly on the
// same bytes. Inputs are made in memory at start-up: PNG and JPEG by our writer, WebP by libwebp.
//
// Side by side (bench/support/SideBySide.h): each case in a fresh process with the same fixed
// heap settings (no mmap, no trimming), and one untimed decode first (its time is the counter
// first_ms). Without them the reader's 16 MB surface is a fresh mapping, page-faulted in on
// every decode until glibc's mmap threshold has grown past it, and a run of a few iterations
// on a loaded machine measures those faults rather than the decode.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <jpeglib.h>
#include <malloc.h>
#include <png.h>
#include <vector>
#include <webp/decode.h>
#include <webp/encode.h>

#include "bench/support/FirstRun.h"
#include "bench/support/SideBySide.h"
#include "engine/img/ImageReader.h"
#include "engine/img/ImageWriter.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/io/FileFormat.h"
#include "engine/io/MemoryAliasInputStream.h"

namespace {

constexpr int kSize = 2048;

// A photo-like picture: smooth gradients with some noise, so the codecs do real work.
std::vector<uint8_t> picture(int channels) {
    std::vector<uint8_t> p(size_t(kSize) * kSize * size_t(channels));
    uint32_t seed = 12345;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28);
            uint8_t* px = &p[(size_t(y) * kSize + size_t(x)) * size_t(channels)];
            px[0] = uint8_t((x / 8 + noise) & 255);
            px[1] = uint8_t((y / 8 + noise) & 255);
            px[2] = uint8_t(((x + y) / 16) & 255);
            if (channels == 4) px[3] = uint8_t(255 - (x / 16));
        }
    }
    return p;
}

struct Inputs {
    std::vector<uint8_t> png, jpeg, webp;
    Inputs() {
        const std::vector<uint8_t> rgba = picture(4);
        io::ByteArrayOutputStream pngOut, jpegOut;
        img::ImageWriter::write(pngOut, io::FileFormat::PNG, rgba.data(), kSize, kSize,
                                img::SurfaceFormat::A8B8G8R8);
        img::ImageWriter::writeJPEG(jpegOut, rgba.data(), kSize, kSize, img::SurfaceFormat::A8B8G8R8, 90);
        png = *pngOut.getBuffer();
        jpeg = *jpegOut.getBuffer();
        const std::vector<uint8_t> rgb = picture(3);
        uint8_t* encoded = nullptr;
        const size_t n = WebPEncodeRGB(rgb.data(), kSize, kSize, kSize * 3, 80, &encoded);
        webp.assign(encoded, encoded + n);
        WebPFree(encoded);
    }
};

const Inputs& inputs() {
    static const Inputs in;
    return in;
}

// Through the reader, into the file's own layout (what a texture upload of that format asks for).
void throughReader(benchmark::State& state, const std::vector<uint8_t>& file, int format) {
    std::vector<uint8_t> out;
    bench::measure(state, [&] {
        lang::Ptr<io::InputStream> in(new io::MemoryAliasInputStream(file.data(), int(file.size()), "bench"));
        lang::Ptr<img::ImageReader> reader(new img::ImageReader(in, format));
        const img::SurfaceFormat f = reader->getFormat();
        const int pitch = int(f.getMemoryUsage(reader->getWidth(), 1));
        out.resize(size_t(pitch) * size_t(reader->getHeight()));
        reader->readSurface(out.data(), pitch, reader->getWidth(), reader->getHeight(), f);
        benchmark::DoNotOptimize(out.data());
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}

void BM_Reader_PNG(benchmark::State& s) {
    throughReader(s, inputs().png, io::FileFormat::PNG);
}
void BM_Reader_JPEG(benchmark::State& s) {
    throughReader(s, inputs().jpeg, io::FileFormat::JPG);
}
void BM_Reader_WebP(benchmark::State& s) {
    throughReader(s, inputs().webp, io::FileFormat::WEBP);
}

void BM_Direct_PNG(benchmark::State& state) {
    const std::vector<uint8_t>& file = inputs().png;
    std::vector<uint8_t> out;
    bench::measure(state, [&] {
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        image.format = PNG_FORMAT_RGBA;
        out.resize(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}

void BM_Direct_JPEG(benchmark::State& state) {
    const std::vector<uint8_t>& file = inputs().jpeg;
    std::vector<uint8_t> out;
    bench::measure(state, [&] {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), (unsigned long)file.size());
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        const size_t pitch = size_t(cinfo.output_width) * size_t(cinfo.output_components);
        out.resize(pitch * cinfo.output_height);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = out.data() + pitch * cinfo.output_scanline;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(out.data());
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}

void BM_Direct_WebP(benchmark::State& state) {
    const std::vector<uint8_t>& file = inputs().webp;
    std::vector<uint8_t> out(size_t(kSize) * kSize * 3);
    bench::measure(state, [&] {
        WebPDecodeRGBInto(file.data(), file.size(), out.data(), out.size(), kSize * 3);
        benchmark::DoNotOptimize(out.data());
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}

[[maybe_unused]] const bool kRatios = bench::compare({
    {"BM_Reader_PNG/min_time:2.000", "BM_Direct_PNG/min_time:2.000", "first_ms"},
    {"BM_Reader_JPEG/min_time:2.000", "BM_Direct_JPEG/min_time:2.000", "first_ms"},
    {"BM_Reader_WebP/min_time:2.000", "BM_Direct_WebP/min_time:2.000", "first_ms"},
});

// Fixed in every case's process (see the top).
[[maybe_unused]] const bool kHeapSettings = bench::inChild() && mallopt(M_MMAP_MAX, 0) &&
                                            mallopt(M_TRIM_THRESHOLD, 1 << 30);

}  // namespace

BENCHMARK(BM_Direct_PNG)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Reader_PNG)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Direct_JPEG)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Reader_JPEG)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Direct_WebP)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Reader_WebP)->Unit(benchmark::kMillisecond)->MinTime(2);

int main(int argc, char** argv) {
    return bench::sideBySideMain(argc, argv);
}
