// A PNG banner from the local cloud reaches a renderer that draws it with the
// engine renderer on llvmpipe: the picture on screen matches its golden,
// showing it tracks one image impression, and a display limit of 2 refuses
// the third show.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cloud/ads/ConversionTracker.h"
#include "cloud/ads/Manager.h"
#include "cloud/ads/Renderer.h"
#include "cloud/ads/tests/AdsTestSupport.h"
#include "engine/gr/Image.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/io/AppFolders.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/io/FileFormat.h"
#include "testing/EventPump.h"
#include "testing/HeadlessGL.h"
#include "testing/ImageCompare.h"
#include "testing/TempDir.h"
#include "testing/cloud/ContentService.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using testing_support::Picture;
using testing_support::pumpUntil;
namespace vs = qcs::ads;

// The screen is larger than the banner: drawn at (16, 24), the banner covers x 16 to 79 and y 24
// to 39, which leaves background on every side of it.
constexpr int kW = 96, kH = 64;
constexpr int kBannerW = 64, kBannerH = 16;

// A banner of our own: a red half, a blue half, a white bar along the bottom
// and a transparent notch in the top left corner.
std::string bannerPng(const std::string& folder) {
    Picture p;
    p.width = kBannerW;
    p.height = kBannerH;
    p.rgba.resize(size_t(kBannerW) * kBannerH * 4);
    for (int y = 0; y < kBannerH; ++y)
        for (int x = 0; x < kBannerW; ++x) {
            // Rows are packed from the top, four bytes a pixel: pixel (1, 2) begins at byte (2 *
            // 64 + 1) * 4 = 516.
            uint8_t* px = &p.rgba[(size_t(y) * kBannerW + x) * 4];
            const bool bar = y >= kBannerH - 4;
            px[0] = bar || x < kBannerW / 2 ? 0xFF : 0x00;
            px[1] = bar ? 0xFF : 0x00;
            px[2] = bar || x >= kBannerW / 2 ? 0xFF : 0x00;
            // Only the alpha changes in the notch. Its colour bytes stay red, so a draw that
            // ignored alpha would show red there instead of the background.
            px[3] = x < 4 && y < 4 ? 0x00 : 0xFF;
        }
    const std::string path = folder + "/banner.png";
    testing_support::writePng(path, p);
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    char buffer[4096];
    for (size_t n; f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    if (f) std::fclose(f);
    return bytes;
}

// Draws the banner it was given at (16, 24) while shown.
struct GLBannerRenderer : vs::Renderer {
    explicit GLBannerRenderer(gr::Context* context) : context(context) {}

    // The test waits on `ready`, which counts each PNG handed over, even one that could not be
    // decoded. That is why the test checks `image` on its own afterwards.
    bool onRenderableReady(const std::string&, const vs::Renderable& renderable) override {
        if (renderable.contentType != "image/png") return false;
        io::ByteArrayInputStream in(renderable.content.data(), static_cast<int>(renderable.content.size()));
        image = context->createImage(in, "banner");
        ++ready;
        return image != nullptr;
    }
    // Showing and hiding only flip the flag; the screen changes at the next render().
    void onShow(const std::string&) override { shown = true; }
    void onHide(const std::string&) override { shown = false; }

    void render() {
        // Both size pairs are the banner's own, so it is drawn unscaled and its pixel (x, y) lands
        // at (16 + x, 24 + y).
        if (shown && image) image->drawRegion(context, 16, 24, 0, 0, kBannerW, kBannerH, kBannerW, kBannerH);
    }

    gr::Context* context;
    lang::Ptr<gr::Image> image;
    bool shown = false;
    int ready = 0;
};

// Two servers take part: `files` serves the banner's bytes, while ads() from AdsFixture holds the
// placement and collects the tracking reports. The test body moves the banner between them and the
// renderer by pumping events.
class RenderedBannerOnGL : public ::testing::Test, public ads_test::AdsFixture {
protected:
    void SetUp() override {
        // The cache root is shared by the whole process, so it is saved before anything here can
        // skip or fail, and TearDown puts it back.
        m_savedRoot = io::getCacheRoot();
        io::setCacheRoot(root.path() + "/");
        vs::ConversionTracker::reset();
        auto service = std::make_unique<localcloud::ContentService>();
        // The plain pointer is taken before the move, which empties `service`; from then on
        // `files` owns the object.
        content = service.get();
        files.addService(std::move(service));
        files.start();
        try {
            gl = std::make_unique<testing_support::HeadlessGL>(kW, kH);
        } catch (const std::exception& e) {
            // Skipping leaves `glContext` null. The test body does not run then, but TearDown
            // still does.
            GTEST_SKIP() << "no GL context: " << e.what();
        }
        glContext = gr::gles2::GL_Context::create(kW, kH, 0, nullptr);
    }
    void TearDown() override {
        vs::ConversionTracker::reset();
        io::setCacheRoot(m_savedRoot);
    }

    // The order matters: clear to the background, draw, flush, and only then capture. The
    // background's red and blue bytes are equal, so 0x204020 reads the same in either channel
    // order.
    Picture drawFrame(GLBannerRenderer& renderer) {
        glContext->clear(0xFF204020u, true, false, false);
        renderer.render();
        glContext->flush();
        lang::Ptr<io::ByteArrayOutputStream> out(new io::ByteArrayOutputStream());
        glContext->captureScreen(*out, io::FileFormat::PNG);
        const auto& bytes = *out->getBuffer();
        return testing_support::decodePng(std::string(bytes.begin(), bytes.end()));
    }

    testing_support::TempDir root;
    localcloud::LocalCloud files;
    localcloud::ContentService* content = nullptr;
    // Declared before `glContext` and so destroyed after it: the engine's context never outlives
    // the GL context under it.
    std::unique_ptr<testing_support::HeadlessGL> gl;
    lang::Ptr<gr::gles2::GL_Context> glContext;

private:
    std::string m_savedRoot;
};

TEST_F(RenderedBannerOnGL, TheBannerIsDrawnTrackedOnceAndLimitedToTwoShows) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler mesaAllocations;  // Mesa keeps its allocations to the end
#endif
    content->put("banner.png", bannerPng(root.path()), "image/png");
    ads().setPlacement("Banner", {{"type", "ad"},
                                  {"adType", "banner"},
                                  {"contentType", "image"},
                                  {"content", files.address() + localcloud::ContentService::path("banner.png")},
                                  {"adId", "AD5"},
                                  {"adDisplayTimes", 2}});
    // Declared outside the block below, so that it outlives the manager, which is given its
    // address.
    GLBannerRenderer renderer(glContext.get());
    {
        auto manager = std::make_unique<vs::Manager>(identity);
        manager->addPlacement("Banner", &renderer);
        ASSERT_TRUE(pumpUntil([&] { return renderer.ready == 1; }));
        ASSERT_TRUE(renderer.image);
        EXPECT_EQ(renderer.image->getWidth(), kBannerW);

        const Picture before = drawFrame(renderer);
        // The mask drops alpha. Screen (40, 30) is banner pixel (24, 6), in the red half, so this
        // point tells a hidden banner from a shown one.
        EXPECT_EQ(before.at(40, 30) & 0xFFFFFFu, 0x204020u);  // nothing until shown

        ASSERT_TRUE(manager->show("Banner"));
        const Picture shown = drawFrame(renderer);
        EXPECT_TRUE(testing_support::matchesGolden(
            shown, testing_support::sourcePath("cloud/ads/tests/golden/rendered-banner.png"), 2,
            testing_support::keptFolderFor(root.path())));
        // Less the offset (16, 24), the four points are banner pixels (4, 6), just clear of the
        // notch, (44, 6), (24, 14) in the bar's rows 12 to 15, and (1, 1).
        EXPECT_EQ(shown.at(20, 30) & 0xFFFFFFu, 0x0000FFu);  // red half (A8B8G8R8)
        EXPECT_EQ(shown.at(60, 30) & 0xFFFFFFu, 0xFF0000u);  // blue half
        EXPECT_EQ(shown.at(40, 38) & 0xFFFFFFu, 0xFFFFFFu);  // the bar
        EXPECT_EQ(shown.at(17, 25) & 0xFFFFFFu, 0x204020u);  // the notch lets the game through
        ASSERT_TRUE(pumpUntil([&] { return ads().tracked().size() == 1; }));
        EXPECT_EQ(ads().tracked()[0].path, "track/image");
        EXPECT_EQ(ads().tracked()[0].id, "AD5");

        manager->hide("Banner");
        EXPECT_EQ(drawFrame(renderer).at(40, 30) & 0xFFFFFFu, 0x204020u);
        EXPECT_TRUE(manager->show("Banner"));
        manager->hide("Banner");
        // The limit of 2 was used up by the two shows above. The refused show must not reach
        // onShow either, which the next frame proves by staying empty.
        EXPECT_FALSE(manager->show("Banner"));
        EXPECT_EQ(drawFrame(renderer).at(40, 30) & 0xFFFFFFu, 0x204020u);
    }
    // Each show tracked once, the refused one not at all.
    const auto tracked = ads().tracked();
    ASSERT_EQ(tracked.size(), 2u);
    EXPECT_EQ(tracked[1].path, "track/image");
    // Lets the image go while the fixture's GL context is still alive.
    renderer.image = nullptr;
}

}  // namespace
