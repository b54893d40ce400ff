#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/gr/RenderBatcher.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/gr/gles2/GL_StateCache.h"
#include "engine/io/AppFolders.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/io/FileFormat.h"
#include "testing/HeadlessGL.h"
#include "testing/ImageCompare.h"
#include "testing/TempDir.h"

namespace gr_test {

// A 64 x 64 offscreen GL context with a GL_Context over it (portrait, no
// present callback), a bundle folder in a temporary folder, and the
// screen captured as a picture.
class DrawTest : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    void SetUp() override {
        gl = std::make_unique<testing_support::HeadlessGL>(kSize, kSize);
        io::setBundleRoot(bundle.path() + "/");
        context = gr::gles2::GL_Context::create(kSize, kSize, 0, nullptr);
    }
    void TearDown() override {
        context = nullptr;
        gl.reset();
    }

    void write(const std::string& name, const std::string& text) {
        testing_support::writeFile(bundle.file(name), text);
    }

    // The screen through the stream form of captureScreen, as PNG.
    testing_support::Picture capture() {
        lang::Ptr<io::ByteArrayOutputStream> out(new io::ByteArrayOutputStream());
        context->captureScreen(*out, io::FileFormat::PNG);
        const auto& bytes = *out->getBuffer();
        return testing_support::decodePng(std::string(bytes.begin(), bytes.end()));
    }

    ::testing::AssertionResult matchesGolden(const testing_support::Picture& actual, const std::string& name,
                                             int tolerance = 1) {
        return testing_support::matchesGolden(actual, testing_support::sourcePath("engine/gr/tests/golden/" + name),
                                              tolerance, testing_support::keptFolderFor(bundle.path()));
    }

    gr::RenderBatcher& batcher() { return *context->getRenderBatcher(); }

    testing_support::TempDir bundle;
    std::unique_ptr<testing_support::HeadlessGL> gl;
    lang::Ptr<gr::gles2::GL_Context> context;
};

// 0xAABBGGRR of an opaque colour.
inline uint32_t rgb(unsigned r, unsigned g, unsigned b) {
    return 0xFF000000u | b << 16 | g << 8 | r;
}

}  // namespace gr_test
