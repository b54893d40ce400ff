/*
 * Compares a rendered picture with a golden PNG and explains any difference. Pictures are held as
 * tightly packed rows of four bytes per pixel in the order red, green, blue, alpha, and the PNG
 * functions convert from and to that layout. matchesGolden() reads the golden, compares pixel by
 * pixel while painting a diff picture, and on a mismatch stores the actual picture and the diff in
 * the keep folder. With TESSEL_UPDATE_GOLDENS set to 1 it overwrites the golden and compares
 * nothing.
 */
#include "testing/ImageCompare.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "engine/img/ImageReader.h"
#include "engine/img/ImageWriter.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/io/FileFormat.h"
#include "testing/TempDir.h"

#ifndef TESSEL_SOURCE_DIR
// Without a definition from the build, source paths are relative to the working directory.
#define TESSEL_SOURCE_DIR "."
#endif

namespace testing_support {

uint32_t Picture::at(int x, int y) const {
    // Outside the picture the result is 0, the same as for a fully transparent black pixel.
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const uint8_t* p = rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

Picture decodePng(const std::string& bytes) {
    lang::Ptr<io::InputStream> in(new io::ByteArrayInputStream(bytes.data(), int(bytes.size())));
    img::ImageReader reader(in, io::FileFormat::PNG);
    Picture p;
    p.width = reader.getWidth();
    p.height = reader.getHeight();
    // The buffer must have its full size before readSurface() writes into it; width * 4 is the
    // length of a row in bytes.
    p.rgba.assign(size_t(p.width) * size_t(p.height) * 4, 0);
    reader.readSurface(p.rgba.data(), p.width * 4, p.width, p.height, img::SurfaceFormat::A8B8G8R8);
    return p;
}

Picture readPng(const std::string& path) {
    return decodePng(readFile(path));
}

void writePng(const std::string& path, const Picture& picture) {
    lang::Ptr<io::ByteArrayOutputStream> out(new io::ByteArrayOutputStream());
    img::ImageWriter::writePNG(*out, picture.rgba.data(), picture.width, picture.height,
                               img::SurfaceFormat::A8B8G8R8);
    const std::vector<unsigned char>& bytes = *out->getBuffer();
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

std::string sourcePath(const std::string& relative) {
    return std::string(TESSEL_SOURCE_DIR) + "/" + relative;
}

Picture crop(const Picture& p, int x0, int y0, int w, int h) {
    // The right and bottom edges may touch the picture's: at a width of 10, x0 = 8 allows w = 2
    // but not w = 3.
    if (x0 < 0 || y0 < 0 || w < 0 || h < 0 || x0 + w > p.width || y0 + h > p.height)
        throw std::invalid_argument("crop: the rectangle leaves the picture");
    Picture out;
    out.width = w;
    out.height = h;
    out.rgba.reserve(static_cast<size_t>(w) * h * 4);
    for (int y = y0; y < y0 + h; ++y) {
        // For a picture 64 wide, x0 = 2 and y = 3 start at byte (3 * 64 + 2) * 4 = 776.
        const auto row = p.rgba.begin() + (static_cast<size_t>(y) * p.width + x0) * 4;
        out.rgba.insert(out.rgba.end(), row, row + static_cast<size_t>(w) * 4);
    }
    return out;
}

std::string keptFolderFor(const std::string& tempFolder) {
    // Names a sibling of the temporary folder, not a folder inside it, so removing the one leaves
    // the other.
    return tempFolder + ".kept";
}

::testing::AssertionResult matchesGolden(const Picture& actual, const std::string& goldenPath, int tolerance,
                                         const std::string& keepFolder) {
    const char* update = std::getenv("TESSEL_UPDATE_GOLDENS");
    if (update && std::string(update) == "1") {
        writePng(goldenPath, actual);
        return ::testing::AssertionSuccess() << "golden written: " << goldenPath;
    }
    Picture golden;
    try {
        golden = readPng(goldenPath);
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << "cannot read the golden " << goldenPath << ": " << e.what();
    }
    std::ostringstream why;
    long off = 0;
    int worst = 0, firstX = -1, firstY = -1;
    // Stays without pixels when the sizes differ, and then no diff file is written.
    Picture diff;
    if (golden.width != actual.width || golden.height != actual.height) {
        why << "size " << actual.width << "x" << actual.height << " differs from the golden's " << golden.width << "x"
            << golden.height;
        off = -1;
    } else {
        diff = golden;
        for (int y = 0; y < golden.height; ++y) {
            for (int x = 0; x < golden.width; ++x) {
                const size_t i = (size_t(y) * size_t(golden.width) + size_t(x)) * 4;
                int d = 0;
                // The largest difference of the four channels decides, alpha included: differences
                // of 1, 3, 0 and 0 give 3, which passes at tolerance 3 and fails at 2.
                for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(actual.rgba[i + c]) - int(golden.rgba[i + c])));
                if (d > tolerance) {
                    // The count is still zero at the first bad pixel, in row order, so its
                    // position is noted once.
                    if (off++ == 0) {
                        firstX = x;
                        firstY = y;
                    }
                    worst = std::max(worst, d);
                    diff.rgba[i] = 255;
                    diff.rgba[i + 1] = diff.rgba[i + 2] = 0;
                } else {
                    // Dividing the sum by 12 takes the average and a quarter of it: 240, 120 and
                    // 60 give 35. The result is at most 63, so the red pixels stand out against a
                    // dim copy of the golden.
                    const uint8_t grey = uint8_t((golden.rgba[i] + golden.rgba[i + 1] + golden.rgba[i + 2]) / 12);
                    diff.rgba[i] = diff.rgba[i + 1] = diff.rgba[i + 2] = grey;
                }
                // Opaque even where the golden is transparent, so that each mark can be seen.
                diff.rgba[i + 3] = 255;
            }
        }
        if (off == 0) return ::testing::AssertionSuccess();
        char first[64];
        std::snprintf(first, sizeof first, "%08x vs %08x", actual.at(firstX, firstY), golden.at(firstX, firstY));
        why << off << " pixels differ by more than " << tolerance << " (worst " << worst << "), first at (" << firstX
            << ", " << firstY << "): " << first << " (0xAABBGGRR, actual vs golden)";
    }
    // Just the base name is used, so goldens of the same name in different folders share their
    // kept files in one keep folder.
    const std::string name = std::filesystem::path(goldenPath).stem().string();
    std::error_code ec;
    // The error code keeps this call from throwing when the folder cannot be made.
    std::filesystem::create_directories(keepFolder, ec);
    try {
        writePng(keepFolder + "/" + name + ".actual.png", actual);
        if (!diff.empty()) writePng(keepFolder + "/" + name + ".diff.png", diff);
        why << "; kept " << keepFolder << "/" << name << ".actual.png" << (diff.empty() ? "" : " and .diff.png");
    } catch (const std::exception& e) {
        // Trouble with saving is added to the message, so the mismatch itself is still reported.
        why << "; could not keep the pictures: " << e.what();
    }
    return ::testing::AssertionFailure() << why.str() << " against " << goldenPath;
}

}  // namespace testing_support
