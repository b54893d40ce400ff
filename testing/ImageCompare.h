#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// An 8-bit RGBA picture, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    // The pixel at (x, y) as 0xAABBGGRR (red in the low byte).
    uint32_t at(int x, int y) const;
    bool empty() const { return width <= 0 || height <= 0; }
};

// The w x h pixels of p from (x, y); the rectangle must lie inside p.
Picture crop(const Picture& p, int x, int y, int w, int h);

// Decodes a PNG file or PNG bytes; throws on bad data.
Picture readPng(const std::string& path);
Picture decodePng(const std::string& bytes);
// Writes the picture as PNG, replacing the file.
void writePng(const std::string& path, const Picture& picture);

// The path of a file of the source tree ("engine/gr/tests/golden/x.png").
std::string sourcePath(const std::string& relative);

// Whether the size matches and every channel of every pixel lies within
// tolerance of the golden PNG's. On a mismatch the actual picture and a
// diff picture (red where a pixel is off, a dim grey copy of the golden
// elsewhere) are written as NAME.actual.png and NAME.diff.png into the
// folder keepFolder (made when missing; tests pass a sibling of their
// temporary folder, which survives it), and the result names them.
//
// With TESSEL_UPDATE_GOLDENS=1 in the environment the golden file is
// written from the actual picture instead and the result is a success;
// that is how goldens are made, by our own code.
::testing::AssertionResult matchesGolden(const Picture& actual, const std::string& goldenPath, int tolerance,
                                         const std::string& keepFolder);

// The folder next to a temporary folder where matchesGolden keeps its
// pictures: the temporary folder's path with ".kept" appended.
std::string keptFolderFor(const std::string& tempFolder);

}  // namespace testing_support
