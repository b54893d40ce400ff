// The scene's draw order on real pixels: llvmpipe through an offscreen
// GLES2 context, the renderer's GL context, its images, batcher and
// built-in sprite effects.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/game/CameraComponent.h"
#include "engine/game/GraphicsSystemComponent.h"
#include "engine/game/Sprite.h"
#include "engine/game/SpriteComponent.h"
#include "engine/game/SpriteSheet.h"
#include "engine/gr/Image.h"
#include "engine/gr/RenderBatcher.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/game/tests/SceneTestSupport.h"
#include "testing/HeadlessGL.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace game {
namespace {

// A w x h image of one opaque colour (0xAABBGGRR) on the GL context.
lang::Ptr<gr::Image> solidImage(gr::Context* context, uint32_t abgr, int w, int h) {
    lang::Ptr<gr::Image> image(context->createImage(w, h, 0, img::SurfaceFormat::A8B8G8R8, 0));
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), abgr);
    image->setSurfaceData(0, 0, pixels.data(), w * 4, 0, w, h, img::SurfaceFormat::A8B8G8R8);
    return image;
}

using SceneOnGL = testing::SceneTest;

TEST_F(SceneOnGL, SwappingZFlipsTheOverlapPixel) {
#if defined(__SANITIZE_ADDRESS__)
    // Mesa's driver keeps allocations to the end and is unloaded before the
    // leak check, which then cannot tell them from ours; the scene's own
    // allocations are checked by the other tests.
    __lsan::ScopedDisabler mesaAllocations;
#endif
    std::unique_ptr<testing_support::HeadlessGL> gl;
    try {
        gl = std::make_unique<testing_support::HeadlessGL>(64, 64);
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no GL context: " << e.what();
    }
    lang::Ptr<gr::gles2::GL_Context> context = gr::gles2::GL_Context::create(64, 64, 0, nullptr);
    Host::setContext(context.get());
    Host::addSystem("game::GraphicsSystemComponent", new GraphicsSystemComponent());
    lang::Ptr<Entity> world(new Entity("world"));
    auto* camera = new CameraComponent();
    camera->setLayers({lang::Identifier("ALL_LAYERS")});
    world->addComponent(camera);
    Host::setRoot(world.get());

    lang::Ptr<SpriteSheet> red(new SpriteSheet(solidImage(context.get(), 0xFF0000FFu, 32, 32)));
    lang::Ptr<SpriteSheet> blue(new SpriteSheet(solidImage(context.get(), 0xFFFF0000u, 32, 32)));
    auto place = [&](SpriteSheet* sheet, float x, float y) {
        auto* e = new Entity();
        e->setTransform(Transform::translation2D(x, y));
        auto* s = new SpriteComponent();
        s->setAnchor(Anchor{Anchor::TOP, Anchor::LEFT});
        s->setSprite(sheet->addSprite("square", 0, 0, 32, 32, 0, 0));
        e->addComponent(s);
        e->setParent(world.get());
        return e;
    };
    Entity* r = place(red.get(), 8, 8);    // covers 8..40
    Entity* b = place(blue.get(), 24, 24);  // covers 24..56
    lang::event::process(0);
    auto setZ = [](Entity* e, float z) {
        Transform t = e->getTransform();
        t(2, 3) = z;
        e->setTransform(t);
    };

    auto frame = [&] {
        context->clear(0xFF000000, true, true, false);
        camera->setDirty();
        camera->render(context.get());
        context->present();
    };
    // The larger z draws first, so the other one ends on top.
    setZ(r, 5);
    setZ(b, 0);
    frame();
    EXPECT_EQ(gl->readPixel(32, 32), 0xffff0000u);  // A8B8G8R8: blue
    EXPECT_EQ(gl->readPixel(12, 12), 0xff0000ffu);  // red alone
    EXPECT_EQ(gl->readPixel(50, 50), 0xffff0000u);  // blue alone
    EXPECT_EQ(gl->readPixel(2, 2), 0xff000000u);

    setZ(r, 0);
    setZ(b, 5);
    frame();
    EXPECT_EQ(gl->readPixel(32, 32), 0xff0000ffu);  // red now on top
    EXPECT_EQ(gl->readPixel(50, 50), 0xffff0000u);
    Host::reset();
}

}  // namespace
}  // namespace game
