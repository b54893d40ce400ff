#pragma once

// Fixtures of the 2D asset tests: a bundle folder of their own, tiny PNG
// textures made with the engine's image writer, and the files of the
// ZE3V fixture writer (testing/ZE3VWriter).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/game/Sprite.h"
#include "engine/game/SpriteSheet.h"
#include "engine/gr/recording/RecordingContext.h"
#include "engine/img/ImageWriter.h"
#include "engine/io/AppFolders.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/FileFormat.h"
#include "engine/io/FileOutputStream.h"
#include "engine/lang/Log.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"
#include "testing/ZE3VWriter.h"

namespace game::testing {

using testing_support::ZE3VWriter;

// A PNG of width by height whose pixel (x, y) is colour(x, y) as 0xAARRGGBB.
inline void writePng(const std::string& path, int width, int height,
                     const std::function<uint32_t(int, int)>& colour) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = colour(x, y);
    io::FileOutputStream out(path);
    img::ImageWriter::writePNG(out, pixels.data(), width, height, img::SurfaceFormat::A8R8G8B8);
}

// Every asset test reads from a bundle folder of its own, with a recording
// context to load textures on.
class AssetTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedRoot = io::getBundleRoot();
        io::setBundleRoot(dir.path() + "/");
        context = new gr::RecordingContext();
    }
    void TearDown() override { io::setBundleRoot(savedRoot); }

    // Writes a file under the bundle folder.
    void put(const std::string& name, const std::string& bytes) { testing_support::writeFile(dir.file(name), bytes); }
    void put(const std::string& name, ZE3VWriter& w, int lengthDelta = 0) { put(name, w.bytes(lengthDelta)); }
    void png(const std::string& name, int width, int height, uint32_t argb = 0xFFFFFFFF) {
        writePng(dir.file(name), width, height, [argb](int, int) { return argb; });
    }

    testing_support::TempDir dir;
    std::string savedRoot;
    lang::Ptr<gr::RecordingContext> context;
};

// A sprite's values in one line, for comparisons.
inline std::string describe(const Sprite* s) {
    if (!s) return "null";
    return s->getName() + " " + std::to_string(s->getX()) + "," + std::to_string(s->getY()) + " " +
           std::to_string(s->getWidth()) + "x" + std::to_string(s->getHeight()) + " pivot " +
           std::to_string(s->getPivotX()) + "," + std::to_string(s->getPivotY());
}

// The sprites of a sheet, one line each, in name order.
inline std::vector<std::string> spritesOf(const SpriteSheet& sheet) {
    std::vector<std::string> out;
    for (const auto& entry : sheet.getSprites()) out.push_back(describe(entry.second));
    return out;
}

// A stream over its own copy of bytes, named "ByteArrayInputStream".
inline lang::Ptr<io::ByteArrayInputStream> streamOf(const std::string& bytes) {
    return new io::ByteArrayInputStream(bytes.data(), static_cast<int>(bytes.size()));
}

// Collects log entries while it lives.
using AssetLog = testing_support::LogCapture;

// The message of what body throws, or "" when it throws nothing.
template <class Body>
std::string thrown(Body body) {
    try {
        body();
    } catch (const std::exception& e) {
        return e.what();
    }
    return std::string();
}

}  // namespace game::testing
