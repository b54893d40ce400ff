// Releasing sheets, fonts and scopes while other things still draw with
// their sprites: composites, counted sprites, the current font. Meant to run
// under AddressSanitizer too (the asan preset).
#include <gtest/gtest.h>

#include "engine/game/CompoSprite.h"
#include "engine/game/Entity.h"
#include "engine/game/ComponentFactory.h"
#include "engine/game/Host.h"
#include "engine/game/LabelPool.h"
#include "engine/game/ResourceScope.h"
#include "engine/game/Resources.h"
#include "engine/game/Sprite.h"
#include "engine/game/tests/AssetFixtures.h"
#include "engine/game/tests/FakeTextRasteriser.h"
#include "engine/game/tests/ResourceTestSupport.h"
#include "engine/game/tests/SceneTestSupport.h"

namespace game {
namespace {

using testing::ZE3VWriter;

class ResourceRelease : public testing::ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        png("s.png", 16, 16);
        put("s.dat", ZE3VWriter().sprt("s.png", {{"a", 0, 0, 4, 4, 0, 0}, {"b", 4, 0, 4, 4, 0, 0}}).bytes());
        put("c.dat", ZE3VWriter().comp({{"pair", {{"a", 0, 0}, {"b", 4, 0}}}}).bytes());
        png("f.png", 16, 16);
        put("f.dat", ZE3VWriter().font("f.png", 0, 0, {{'A', 0, 0, 4, 6, 5}, {'B', 4, 0, 4, 6, 5}}).bytes());
    }
    size_t drawn() const { return context->ops("draw").size() + context->ops("drawQuad").size(); }
};

TEST_F(ResourceRelease, CompositesAndHeldSpritesOutliveTheirSheet) {
    lang::Ptr<Resources> res(new Resources(context.get()));
    res->createSpriteSheet("s.dat", false);
    res->createCompoSpriteSet("c.dat", false);
    lang::Ptr<Sprite> held = res->getSprite("a");
    CompoSprite* pair = res->getCompoSprite("pair");
    ASSERT_NE(pair, nullptr);
    res->releaseSpriteSheet("s.dat", false);
    EXPECT_EQ(res->findSpriteSheet("s"), nullptr);
    EXPECT_EQ(res->getSprite("a"), nullptr);
    context->clearRecords();
    res->drawSprite("pair", 10, 10, Anchor());
    held->draw(context.get(), 0, 0, Anchor());
    EXPECT_EQ(drawn(), 3u) << "both parts and the held sprite still draw";
    // Reloading the sheet while the composite lives, then dropping it all.
    res->createSpriteSheet("s.dat", true);
    res->releaseCompoSpriteSet("c.dat");
    res = nullptr;
    EXPECT_NE(held->getSheet(), nullptr);
    held->draw(context.get(), 0, 0, Anchor());
}

TEST_F(ResourceRelease, AnImageOnlyReleaseLeavesCompositesDrawingNothing) {
    lang::Ptr<Resources> res(new Resources(context.get()));
    res->createSpriteSheet("s.dat", false);
    res->createCompoSpriteSet("c.dat", false);
    res->releaseSpriteSheet("s.dat", true);
    context->clearRecords();
    res->drawSprite("pair", 10, 10, Anchor());
    EXPECT_EQ(drawn(), 0u);
}

TEST_F(ResourceRelease, TheCurrentFontOutlivesItsReleaseAndReload) {
    lang::Ptr<Resources> res(new Resources(context.get()));
    res->createBitmapFont("f.dat", false);
    res->useFont("f");
    res->releaseFont("f.dat");
    context->clearRecords();
    res->drawString("none", "AB", 0, 0, Anchor());
    EXPECT_EQ(drawn(), 2u);
    res->createSystemFont("sys", "Fake", 10, gr::Color(1, 1, 1, 1), 0, false);
    res->useFont("sys");
    res->createSystemFont("sys", "Fake", 12, gr::Color(1, 1, 1, 1), 0, true);
    EXPECT_EQ(res->getFontHeight(), 9) << "the font in use stays the one chosen";
    res->drawString("none", "AB", 0, 0, Anchor());
}

TEST_F(ResourceRelease, SpritesOfAScopeOutliveTheScope) {
    lang::Ptr<ResourceScope> scope(new ResourceScope());
    scope->deserialize(testing::parse(R"({"sheets": ["s.dat"], "fonts": [{"type": "bitmap", "id": "f", "filename": "f.dat"}]})"));
    lang::Ptr<Sprite> held = scope->findSprite("b");
    lang::Ptr<IFont> font = scope->findFont("f");
    scope = nullptr;
    context->clearRecords();
    held->draw(context.get(), 0, 0, Anchor());
    font->drawString(context.get(), "BA", 0, 0, Anchor());
    EXPECT_EQ(drawn(), 3u);
}

}  // namespace
}  // namespace game
