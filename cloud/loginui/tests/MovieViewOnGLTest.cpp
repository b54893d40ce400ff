// A movie's pictures drawn by its view on the real renderer (llvmpipe),
// read back: each new picture shows at its frame whichever of the view's two
// textures it went to, a repeated one is not taken for new, and another
// movie's first picture shows though its serial is one the last movie had.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "cloud/loginui/MovieView.h"
#include "cloud/loginui/Painter.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/gr/gles2/GL_StateCache.h"
#include "engine/lang/Ptr.h"
#include "testing/HeadlessGL.h"
#include "testing/ImageCompare.h"
#include "testing/TempDir.h"

namespace {

using qcs::ui::MovieView;

constexpr int W = 64, H = 48;

// A movie that shows what the test gives it, one colour a picture.
class StillsMovie : public pf::MovieBackend {
public:
    void show(uint32_t abgr, uint64_t serial) {
        m_pixels.assign(8 * 6, abgr);
        m_serial = serial;
    }
    bool currentPicture(Picture& p) const override {
        if (m_serial == 0) return false;
        p.rgba = reinterpret_cast<const uint8_t*>(m_pixels.data());
        p.width = 8;
        p.height = 6;
        p.serial = m_serial;
        return true;
    }
    bool pictureSize(int& w, int& h) const override {
        w = 8;
        h = 6;
        return true;
    }
    void prepareToPlay() override {}
    void play() override {}
    void pause() override {}
    void stop() override {}
    int getLoadState() const override { return 0; }
    int getPlaybackState() const override { return 0; }
    double getCurrentPlaybackTime() const override { return 0; }
    void setCurrentPlaybackTime(double) override {}
    double getDuration() const override { return 0; }

    // Its pixels, changed behind a serial the view has seen: a view that
    // uploads again for an old serial shows them.
    void repaintWithoutNewSerial(uint32_t abgr) { m_pixels.assign(8 * 6, abgr); }

private:
    std::vector<uint32_t> m_pixels;
    uint64_t m_serial = 0;
};

class MovieViewOnGL : public ::testing::Test {
protected:
    void SetUp() override {
        try {
            gl = std::make_unique<testing_support::HeadlessGL>(W, H);
        } catch (const std::exception& e) {
            GTEST_SKIP() << "no GL context: " << e.what();
        }
        gr::gles2::GL_StateCache::reset();
        context = gr::gles2::GL_Context::create(W, H, 0, nullptr);
        view->setFrame({0, 0, float(W), float(H)});
    }
    void TearDown() override {
        view->setMovie(nullptr);
        context = nullptr;
        gl.reset();
    }
    // The colour at the middle of the screen (0xBBGGRR) after the view drew a
    // frame.
    uint32_t drawn() {
        context->clear(0xFF000000, true, true, false);
        {
            qcs::ui::Painter painter(context.get());
            view->drawRect(painter, {0, 0});
        }
        context->flush();
        const std::string file = dir.file("shot" + std::to_string(++shots) + ".png");
        context->captureScreen(file);
        return testing_support::readPng(file).at(W / 2, H / 2) & 0xFFFFFFu;
    }

    std::unique_ptr<testing_support::HeadlessGL> gl;
    lang::Ptr<gr::gles2::GL_Context> context;
    testing_support::TempDir dir;
    std::shared_ptr<MovieView> view = std::make_shared<MovieView>();
    int shots = 0;
};

TEST_F(MovieViewOnGL, EachNewPictureShowsAtItsFrameWhicheverTextureItWentTo) {
    lang::Ptr<StillsMovie> movie(new StillsMovie);
    view->setMovie(movie.get());
    EXPECT_EQ(drawn(), 0u);  // no picture yet: nothing drawn
    // Red, green, blue, yellow, white: both textures are used more than
    // once each.
    const uint32_t colours[] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FFFFu, 0xFFFFFFFFu};
    uint64_t serial = 0;
    for (uint32_t abgr : colours) {
        movie->show(abgr, ++serial);
        EXPECT_EQ(drawn(), abgr & 0xFFFFFFu) << "picture " << serial;
        EXPECT_EQ(drawn(), abgr & 0xFFFFFFu) << "picture " << serial << ", the next frame";
        EXPECT_EQ(view->shownSerial(), serial);
    }
    // The same serial again is the same picture: not uploaded again.
    movie->repaintWithoutNewSerial(0xFF0000FFu);
    EXPECT_EQ(drawn(), 0xFFFFFFu);
}

TEST_F(MovieViewOnGL, AnotherMoviesFirstPictureShowsThoughItsSerialWasSeenBefore) {
    lang::Ptr<StillsMovie> first(new StillsMovie);
    view->setMovie(first.get());
    first->show(0xFF0000FFu, 1);
    EXPECT_EQ(drawn(), 0x0000FFu);
    // Its serials start again: its first is the one shown last.
    lang::Ptr<StillsMovie> second(new StillsMovie);
    view->setMovie(second.get());
    for (uint64_t serial : {uint64_t(1), uint64_t(2)}) {
        second->show(serial == 1 ? 0xFFFF0000u : 0xFFFFFFFFu, serial);
        EXPECT_EQ(drawn(), serial == 1 ? 0xFF0000u : 0xFFFFFFu) << "picture " << serial;
    }
}

}  // namespace
