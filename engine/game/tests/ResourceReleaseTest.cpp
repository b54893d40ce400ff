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
        // Two 4x4 sprites side by side with their pivots in the corner; the composite below places
        // them the same way, with b at x 4.
        put("s.dat", ZE3VWriter().sprt("s.png", {{"a", 0, 0, 4, 4, 0, 0}, {"b", 4, 0, 4, 4, 0, 0}}).bytes());
        put("c.dat", ZE3VWriter().comp({{"pair", {{"a", 0, 0}, {"b", 4, 0}}}}).bytes());
        png("f.png", 16, 16);
        put("f.dat", ZE3VWriter().font("f.png", 0, 0, {{'A', 0, 0, 4, 6, 5}, {'B', 4, 0, 4, 6, 5}}).bytes());
    }
    // Both ways of drawing are added up, so the counts don't depend on which one a sprite or glyph
    // uses. Other operations are not counted.
    size_t drawn() const { return context->ops("draw").size() + context->ops("drawQuad").size(); }
};

TEST_F(ResourceRelease, CompositesAndHeldSpritesOutliveTheirSheet) {
    lang::Ptr<Resources> res(new Resources(context.get()));
    res->createSpriteSheet("s.dat", false);
    res->createCompoSpriteSet("c.dat", false);
    // held shares ownership of the sprite, while pair is a plain pointer that is good only as long
    // as its composite set lives.
    lang::Ptr<Sprite> held = res->getSprite("a");
    CompoSprite* pair = res->getCompoSprite("pair");
    ASSERT_NE(pair, nullptr);
    res->releaseSpriteSheet("s.dat", false);
    EXPECT_EQ(res->findSpriteSheet("s"), nullptr);
    EXPECT_EQ(res->getSprite("a"), nullptr);
    context->clearRecords();
    res->drawSprite("pair", 10, 10, Anchor());
    held->draw(context.get(), 0, 0, Anchor());
    // Two parts of the composite and one held sprite make three. The lookup by name already fails
    // by now, so the parts must be holding their sprites themselves.
    EXPECT_EQ(drawn(), 3u) << "both parts and the held sprite still draw";
    // Reloading the sheet while the composite lives, then dropping it all.
    res->createSpriteSheet("s.dat", true);
    res->releaseCompoSpriteSet("c.dat");
    res = nullptr;
    // Sheet, set and resources have all been let go, so the held sprite alone keeps its sheet
    // alive, and the draw below still needs it.
    EXPECT_NE(held->getSheet(), nullptr);
    held->draw(context.get(), 0, 0, Anchor());
}

TEST_F(ResourceRelease, AnImageOnlyReleaseLeavesCompositesDrawingNothing) {
    lang::Ptr<Resources> res(new Resources(context.get()));
    res->createSpriteSheet("s.dat", false);
    res->createCompoSpriteSet("c.dat", false);
    // With true the image goes and the sheet stays, unlike the full release in the test above. The
    // parts then have nothing to draw with, and drawing them is skipped without an error.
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
    // One draw for each of the two letters. There is no text group none, so the key AB is itself
    // the text.
    EXPECT_EQ(drawn(), 2u);
    res->createSystemFont("sys", "Fake", 10, gr::Color(1, 1, 1, 1), 0, false);
    res->useFont("sys");
    // The last argument asks for a reload, so the key sys now leads to a font of size 12 while the
    // chosen one of size 10 goes on answering. Its height stays 9 until useFont is called again.
    res->createSystemFont("sys", "Fake", 12, gr::Color(1, 1, 1, 1), 0, true);
    EXPECT_EQ(res->getFontHeight(), 9) << "the font in use stays the one chosen";
    res->drawString("none", "AB", 0, 0, Anchor());
}

TEST_F(ResourceRelease, CreatingASheetAgainAfterAnImageOnlyReleaseLoadsItAgain) {
    lang::Ptr<Resources> res(new Resources(context.get()));
    res->createSpriteSheet("s.dat", false);
    res->releaseSpriteSheet("s.dat", true);
    EXPECT_EQ(res->getSprite("a"), nullptr);
    SpriteSheet* again = res->createSpriteSheet("s.dat", false);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->getImage(), nullptr);
    EXPECT_NE(res->getSprite("a"), nullptr);
    EXPECT_EQ(res->findSpriteSheetBySprite("b"), again);
    // A single element shows that the sheet was not entered twice for the same sprite.
    EXPECT_EQ(res->getSpriteIndex().at("a").size(), 1u);
    // Held again as usual: a second create returns it unchanged.
    EXPECT_EQ(res->createSpriteSheet("s.dat", false), again);
    EXPECT_EQ(res->getSpriteIndex().at("a").size(), 1u);
}

TEST_F(ResourceRelease, AFailedTextGroupSetLeavesTheWorkingOneInPlace) {
    lang::Ptr<Resources> res(new Resources(context.get()));
    put("t.dat", ZE3VWriter().text({"en_EN"}, {"hi"}, {{"Hello"}}).bytes());
    TextGroupSet* working = res->createTextGroupSet("t.dat", false);
    res->loadLocale("t", "en_EN");
    put("t.dat", ZE3VWriter().text({"en_EN"}, {"hi"}, {{"Hello"}}).bytes(1));  // its length now too large
    // The new file is read before the old set is touched. The same pointer and the text loaded
    // earlier are both still there afterwards.
    EXPECT_THROW(res->createTextGroupSet("t.dat", true), std::exception);
    EXPECT_EQ(res->findTextGroupSet("t"), working);
    EXPECT_EQ(res->getString("t", "hi"), "Hello");
    // The broken file is still on disk, but without a reload the set in memory is returned and the
    // file is not read.
    EXPECT_EQ(res->createTextGroupSet("t.dat", false), working);

    // A set that never read stays out: a later create reads the file again.
    put("u.dat", ZE3VWriter().text({"en_EN"}, {"hi"}, {{"Hi"}}).bytes(1));
    EXPECT_THROW(res->createTextGroupSet("u.dat", false), std::exception);
    EXPECT_EQ(res->findTextGroupSet("u"), nullptr);
    // Throwing a second time is the point: had the failed set been kept, this call would have
    // returned it without an error.
    EXPECT_THROW(res->createTextGroupSet("u.dat", false), std::exception);
    put("u.dat", ZE3VWriter().text({"en_EN"}, {"hi"}, {{"Hi"}}).bytes());
    ASSERT_NE(res->createTextGroupSet("u.dat", false), nullptr);
    EXPECT_EQ(res->findTextGroupSet("u")->getLanguages(), std::vector<std::string>{"en_EN"});
}

TEST_F(ResourceRelease, AFontIsReleasedByItsOwnKeyOrByItsFileName) {
    lang::Ptr<Resources> res(new Resources(context.get()));
    res->createSystemFont("ui.small", "Fake", 10, gr::Color(1, 1, 1, 1), 0, false);
    res->createSystemFont("ui", "Fake", 12, gr::Color(1, 1, 1, 1), 0, false);
    res->createBitmapFont("f.dat", false);
    res->releaseFont("ui.small");
    EXPECT_EQ(res->getFonts().count("ui.small"), 0u);
    EXPECT_EQ(res->getFonts().count("ui"), 1u) << "only the font of that exact key";
    // Here the extension is cut off: f.dat was loaded under the key f. The next release drops a
    // directory too, so dir/ui.x reaches ui.
    res->releaseFont("f.dat");
    EXPECT_EQ(res->getFonts().count("f"), 0u);
    res->releaseFont("dir/ui.x");
    EXPECT_TRUE(res->getFonts().empty());
}

TEST_F(ResourceRelease, SpritesOfAScopeOutliveTheScope) {
    lang::Ptr<ResourceScope> scope(new ResourceScope());
    scope->deserialize(testing::parse(R"({"sheets": ["s.dat"], "fonts": [{"type": "bitmap", "id": "f", "filename": "f.dat"}]})"));
    // Sprite and font are taken into counted pointers before the scope goes; plain pointers would
    // dangle after the reset below.
    lang::Ptr<Sprite> held = scope->findSprite("b");
    lang::Ptr<IFont> font = scope->findFont("f");
    scope = nullptr;
    context->clearRecords();
    held->draw(context.get(), 0, 0, Anchor());
    font->drawString(context.get(), "BA", 0, 0, Anchor());
    // One sprite and two glyphs, for B and A.
    EXPECT_EQ(drawn(), 3u);
}

}  // namespace
}  // namespace game
