#pragma once

// Pictures for tests of views on the toolkit: plain bundle images made
// here, and a headless GL screen that draws a window and reads it back.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "cloud/loginui/Fonts.h"
#include "cloud/loginui/Window.h"
#include "engine/game/LabelPool.h"
#include "engine/game/TextRasteriser.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/io/FileFormat.h"
#include "testing/HeadlessGL.h"
#include "testing/ImageCompare.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace toolkit_test {

// A plain picture of one colour (0xAABBGGRR) written as a PNG at path.
inline void writeSolidPng(const std::string& path, int w, int h, uint32_t abgr) {
    testing_support::Picture p;
    p.width = w;
    p.height = h;
    for (int i = 0; i < w * h; ++i)
        for (int k = 0; k < 4; ++k) p.rgba.push_back(uint8_t(abgr >> (8 * k)));
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    testing_support::writePng(path, p);
}

// 0xAABBGGRR of an opaque colour, as pictures hold them.
inline uint32_t rgb(unsigned r, unsigned g, unsigned b) { return 0xFF000000u | b << 16 | g << 8 | r; }

// A GL screen of w by h on llvmpipe with the system fonts; available() is
// false (and the test skips) where no context can be made.
class HeadlessScreen {
public:
    HeadlessScreen(int w, int h) {
        try {
            m_gl = std::make_unique<testing_support::HeadlessGL>(w, h);
        } catch (const std::exception& e) {
            m_error = e.what();
            return;
        }
        m_context = gr::gles2::GL_Context::create(w, h, 0, nullptr);
        game::TextRasteriser::set(nullptr);
        qcs::ui::Fonts::clear();
    }
    ~HeadlessScreen() {
        game::LabelPool::getInstance().clear();
        m_context = nullptr;
        m_gl.reset();
    }
    bool available() const { return m_gl != nullptr; }
    const std::string& error() const { return m_error; }

    // The window drawn over a clear colour (0xAARRGGBB), read back.
    testing_support::Picture draw(qcs::ui::Window& window, uint32_t clear) {
        m_context->clear(clear, true, true, false);
        window.render(m_context.get());
        m_context->flush();
        lang::Ptr<io::ByteArrayOutputStream> out(new io::ByteArrayOutputStream());
        m_context->captureScreen(*out, io::FileFormat::PNG);
        const auto& bytes = *out->getBuffer();
        return testing_support::decodePng(std::string(bytes.begin(), bytes.end()));
    }

private:
#if defined(__SANITIZE_ADDRESS__)
    // Mesa's own allocations outlive the test.
    __lsan::ScopedDisabler m_mesaAllocations;
#endif
    std::unique_ptr<testing_support::HeadlessGL> m_gl;
    lang::Ptr<gr::gles2::GL_Context> m_context;
    std::string m_error;
};

}  // namespace toolkit_test
