/*
 * Gives a test a live 64x64 headless GL context and a one-pixel texture to use in it. The fixture
 * creates the context before it resets the state cache, so the cached bindings start out matching
 * the new context. The texture makes GL calls in its constructor and destructor, so it has to be
 * created after SetUp and destroyed before TearDown drops the context.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/gr/Texture.h"
#include "engine/gr/gles2/GL_StateCache.h"
#include "engine/gr/gles2/gl.h"
#include "engine/io/AppFolders.h"
#include "testing/HeadlessGL.h"
#include "testing/TempDir.h"

namespace gr_test {

// A real GL context for the test, with the state cache brought in line with
// it (as a new context does), and a bundle folder for effect files.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override {
        gl = std::make_unique<testing_support::HeadlessGL>(64, 64);
        gr::gles2::GL_StateCache::reset();
        io::setBundleRoot(bundle.path() + "/");
    }
    void TearDown() override { gl.reset(); }

    void write(const std::string& name, const std::string& text) {
        testing_support::writeFile(bundle.file(name), text);
    }

    testing_support::TempDir bundle;
    std::unique_ptr<testing_support::HeadlessGL> gl;
};

// A 1x1 GL texture; counts its own destruction.
class TestTexture : public gr::Texture {
public:
    explicit TestTexture(bool* destroyed = nullptr) : m_destroyed(destroyed) {
        gr::gles2::gl::GenTextures(1, &m_id);
        // Binding through the cache keeps its record of unit 0 true; a direct GL bind would leave
        // that record stale.
        gr::gles2::GL_StateCache::bindTexture(0, m_id);
        const unsigned char pixel[4] = {255, 255, 255, 255};
        gr::gles2::gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        gr::gles2::GL_StateCache::bindTexture(0, 0);
    }
    ~TestTexture() override {
        // GL may give a deleted name to a later texture, so the cache must forget it or it could
        // take the new texture for one already bound.
        gr::gles2::GL_StateCache::forgetTexture(m_id);
        gr::gles2::gl::DeleteTextures(1, &m_id);
        if (m_destroyed) *m_destroyed = true;
    }
    int getWidth() const override { return 1; }
    int getHeight() const override { return 1; }
    img::SurfaceFormat getFormat() const override { return img::SurfaceFormat::A8B8G8R8; }
    uint32_t getDeviceHandle() const override { return m_id; }
    void setSurfaceData(int, int, const void*, int, int, int, int, const img::SurfaceFormat&) override {}
    void readPixels(int, int) override {}
    const std::string& getName() const override { return m_name; }
    void setName(const std::string& name) override { m_name = name; }

private:
    GLuint m_id = 0;
    // Optional and not owned: the flag must outlive the texture, and null means nobody is told.
    bool* m_destroyed;
    std::string m_name;
};

}  // namespace gr_test
