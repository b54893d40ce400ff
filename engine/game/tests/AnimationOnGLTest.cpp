// An animated scene on real pixels: a scene document whose animation moves
// a sprite and switches it, drawn through the GL context on llvmpipe at the
// times a cut-scene shows it, each frame captured as a PNG and read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/game/Animation.h"
#include "engine/game/AnimationSystemComponent.h"
#include "engine/game/CameraComponent.h"
#include "engine/game/Entity.h"
#include "engine/game/GraphicsSystemComponent.h"
#include "engine/game/Host.h"
#include "engine/game/ResourceScope.h"
#include "engine/game/SpriteSheet.h"
#include "engine/game/tests/SceneTestSupport.h"
#include "engine/gr/Image.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/img/SurfaceFormat.h"
#include "engine/io/AppFolders.h"
#include "testing/HeadlessGL.h"
#include "testing/ImageCompare.h"
#include "testing/TempDir.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace game {
namespace {

// The stage: a camera, a resource scope, and below an actor placed at
// (16, 24) the hero with a sprite. The actor's animation moves the hero 120
// pixels to the right in 1.5 s (Hermite, zero tangents) and shows sprite s0
// until 0.25 s, s1 after.
const char* const scene = R"({"name": "stage", "comps": [
    {"type": "game::ResourceScope"},
    {"type": "game::CameraComponent", "data": {"layers": ["ALL_LAYERS"]}}],
  "children": [{"name": "actor", "tm": [16, 24], "comps": [{"type": "game::Animation", "data":
      {"version": "0.8", "actions": {"walk": {"clips": {"main": {"targets": {"hero": {
        "translation": {"type": "CurveFloat2", "keyframes": [[0, [0, 0]], [1.5, [120, 0]]]},
        "sprite": {"type": "DiscreteSprite", "keyframes": [[0, "s0"], [0.25, "s1"]]}}}}}}}}}],
    "children": [{"name": "hero", "comps": [{"type": "game::SpriteComponent"}]}]}]})";

constexpr int kWidth = 192, kHeight = 64;
constexpr uint32_t kRed = 0xFF0000FFu, kBlue = 0xFFFF0000u, kBackground = 0xFF000000u;  // 0xAABBGGRR

// The columns and rows where a colour shows, and the one colour seen.
struct Box {
    int left = kWidth, right = -1, top = kHeight, bottom = -1;
    uint32_t colour = 0;
    bool mixed = false;
};

Box find(const testing_support::Picture& p) {
    Box b;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint32_t c = p.at(x, y);
            if (c == kBackground) continue;
            if (b.colour && c != b.colour) b.mixed = true;
            b.colour = c;
            b.left = std::min(b.left, x), b.right = std::max(b.right, x);
            b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
        }
    return b;
}

float hermiteX(float t) {
    const float u = t / 1.5f;
    return 120.0f * (3 * u * u - 2 * u * u * u);
}

TEST(AnimationOnGL, TheSpriteMovesWhereHermitePutsItInCapturedFrames) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler mesaAllocations;  // Mesa keeps its allocations to the end
#endif
    std::unique_ptr<testing_support::HeadlessGL> gl;
    try {
        gl = std::make_unique<testing_support::HeadlessGL>(kWidth, kHeight);
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no GL context: " << e.what();
    }
    testing_support::TempDir folder;
    io::setBundleRoot(folder.path() + "/");
    lang::Ptr<gr::gles2::GL_Context> context(gr::gles2::GL_Context::create(kWidth, kHeight, 0, nullptr));
    Host::setContext(context.get());
    Host::addSystem("game::GraphicsSystemComponent", new GraphicsSystemComponent());
    Host::addSystem("game::AnimationSystemComponent", new AnimationSystemComponent());

    lang::Ptr<Entity> stage(new Entity());
    stage->deserialize(testing::parse(scene));
    lang::event::process(0);
    // The sheet: s0 red, s1 blue, side by side on one image.
    lang::Ptr<gr::Image> image(context->createImage(32, 16, 0, img::SurfaceFormat::A8B8G8R8, 0));
    std::vector<uint32_t> pixels(32 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) pixels[size_t(y * 32 + x)] = x < 16 ? kRed : kBlue;
    image->setSurfaceData(0, 0, pixels.data(), 32 * 4, 0, 32, 16, img::SurfaceFormat::A8B8G8R8);
    lang::Ptr<SpriteSheet> sheet(new SpriteSheet(image));
    sheet->addSprite("s0", 0, 0, 16, 16, 0, 0);
    sheet->addSprite("s1", 16, 0, 16, 16, 0, 0);
    stage->findComponent<ResourceScope>()->addSheet("sheet", sheet);
    // The animation of a child waits for the world, where it finds the
    // scope above it.
    Host::setRoot(stage.get());
    lang::event::process(0);

    auto* anim = stage->findByName("actor")->findComponent<Animation>();
    auto* camera = stage->findComponent<CameraComponent>();
    ASSERT_TRUE(anim && camera);
    ASSERT_NE(anim->player.start("walk", 1), nullptr);

    // As the cut-scene player shows a frame: update, then apply everything.
    SystemComponent* system = Host::getSystem("game::AnimationSystemComponent");
    float time = 0.0f;
    auto frameAt = [&](float t, const std::string& name) {
        system->sendMessage<float>(SystemComponent::UPDATE_MESSAGE, t - time);
        time = t;
        anim->player.notifyTargets(animation::REFRESH);
        context->clear(kBackground, true, true, false);
        camera->render(context.get());
        context->present();
        const std::string path = folder.file(name);
        context->captureScreen(path);
        return testing_support::readPng(path);
    };

    struct Expected {
        float t;
        uint32_t colour;
    };
    const std::vector<Expected> frames = {{0.0001f, kRed}, {0.75f, kBlue}, {1.5f, kBlue}};
    for (const Expected& f : frames) {
        const testing_support::Picture shot = frameAt(f.t, "frame-" + std::to_string(f.t) + ".png");
        ASSERT_EQ(shot.width, kWidth);
        const Box b = find(shot);
        const float left = 16.0f + hermiteX(f.t);
        EXPECT_EQ(b.colour, f.colour) << "t = " << f.t;
        EXPECT_FALSE(b.mixed) << "t = " << f.t;
        EXPECT_NEAR(b.left, left, 1.0f) << "t = " << f.t;
        EXPECT_NEAR(b.right, left + 15.0f, 1.0f) << "t = " << f.t;
        EXPECT_EQ(b.top, 24) << "t = " << f.t;
        EXPECT_EQ(b.bottom, 39) << "t = " << f.t;
    }
    EXPECT_EQ(find(frameAt(1.5f, "after.png")).left, 136);

    Host::setRoot(nullptr);
    lang::event::process(0);
    Host::reset();
    Host::setContext(nullptr);
}

}  // namespace
}  // namespace game
