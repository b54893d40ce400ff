// The scripts' "res" object over the resources, driven by Lua against
// fixture files made at test time: the key rules, the sprite index, texts,
// fonts, drawing with anchors, composite entries, the clip rectangle and
// audio with and without an output.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "engine/audio/CompositeAudioClip.h"
#include "engine/game/LabelPool.h"
#include "engine/game/LuaResources.h"
#include "engine/game/SystemFont.h"
#include "engine/game/tests/AssetFixtures.h"
#include "engine/game/tests/FakeTextRasteriser.h"
#include "engine/lua/LuaException.h"
#include "testing/WavWriter.h"

namespace game {
namespace {

using testing::ZE3VWriter;

// handleId(h): the instance id a sound handle carries.
int handleId(lua_State* L) {
    // The id travels in the pointer value itself, so narrowing the pointer to int gives it back: a
    // pointer with all its bits set reads as -1, which the audio test takes to mean that nothing
    // was started. lua_touserdata returns null for a value that is no userdata, so such an
    // argument reads as id 0.
    lua_pushnumber(L, static_cast<lua_Number>(static_cast<int>(reinterpret_cast<intptr_t>(lua_touserdata(L, 1)))));
    return 1;
}

// Every test gets its own Lua state with a LuaResources over it. Scripts assert what Lua can see,
// while the C++ side looks through resources() at the indexes, counts and pointers behind it.
class LuaResourcesTest : public testing::AssetTest {
protected:
    // The base SetUp has to run first because the files below are written under dir. The label
    // pool is one shared instance, so it is emptied here: a label left by an earlier test could
    // otherwise spare the rasteriser a call, and the fonts test checks exactly which texts were
    // rendered.
    void SetUp() override {
        AssetTest::SetUp();
        LabelPool::getInstance().clear();
        std::filesystem::create_directories(dir.file("gfx/a"));
        // gfx/a/menu.dat: star 8x8 pivot (4, 4), play 12x6; gfx/other.png.dat: star 16x4.
        png("gfx/a/menu.png", 32, 32);
        png("gfx/other.png", 32, 32);
        ZE3VWriter menu;
        // An entry is name, x, y, width, height and pivot, so star is the top left 8x8 with its
        // pivot in the middle, and play begins right of it at x 8 with its pivot in its own
        // corner. The positions and bounds expected in the tests follow from these numbers.
        menu.sprt("menu.png", {{"star", 0, 0, 8, 8, 4, 4}, {"play", 8, 0, 12, 6, 0, 0}});
        put("gfx/a/menu.dat", menu);
        ZE3VWriter other;
        other.sprt("other.png", {{"star", 0, 0, 16, 4, 0, 0}});
        // Both dots matter: this sheet answers to the key other, so a key ends at the first dot
        // and not at the last. Its star has another size than menu's, which lets a script tell
        // which sheet answered.
        put("gfx/other.png.dat", other);
        // gfx/compos.dat: flag (star, then play beside it) and a composite
        // named play that shadows the sprite.
        ZE3VWriter compos;
        compos.comp({{"flag", {{"star", 0, 0}, {"play", 8, 0}}}, {"play", {{"star", 0, 0}}}});
        put("gfx/compos.dat", compos);
        ZE3VWriter empty;
        empty.comp({});
        put("gfx/empty.dat", empty);
        ZE3VWriter texts;
        // There is one row of texts per language, in the order of the languages, and each row
        // follows the order of the keys. The second row and second column therefore make Tschuess
        // the German text of bye.
        texts.text({"en_EN", "de_DE"}, {"hello", "bye"}, {{"Hello", "Bye"}, {"Hallo", "Tschuess"}});
        put("gfx/texts.dat", texts);
        // One channel, 16000 samples a second and 16 bits are also what the audio test passes to
        // createAudioOutput, so the clip and the output agree in format.
        put("gfx/beep.wav", testing_support::makeWav(1, 16000, 16, testing_support::sinePcm16(1, 16000, 440, 0.5, 0.5)));

        // The state has to exist before LuaResources, which is built on it and provides the res
        // object the scripts call. handleId goes into the same interpreter as a global function.
        state = new lua::LuaState();
        lua_register(state->getInterpreter(), "handleId", &handleId);
        res = new LuaResources(state.get(), context.get());
    }
    void TearDown() override {
        // This undoes SetUp from the end: res was given raw pointers to the state and the context,
        // so it is let go while both still exist.
        res = nullptr;
        state = nullptr;
        AssetTest::TearDown();
    }
    // A Lua error, a failed assert included, leaves executeBuffer as a C++ exception. Not caught
    // here, it fails the running test, so a script that is expected to fail goes through failure()
    // or uses pcall itself.
    void run(const std::string& script) { state->executeBuffer(script.data(), int(script.size()), "test", nullptr); }
    // The result is the message of the exception, or an empty string when the script ran to its
    // end. Comparing with "" therefore means success.
    std::string failure(const std::string& script) {
        return testing::thrown([&] { run(script); });
    }
    // The draw records: x, y, width, height.
    std::vector<std::vector<float>> draws() const {
        std::vector<std::vector<float>> out;
        // Other operations, such as the drawRegion records that text leaves, are passed over. The
        // position is the one after anchoring, so a test can compare it with the numbers the
        // script passed in.
        for (const auto& r : context->records())
            if (r.op == "draw") out.push_back({r.values[0], r.values[1], r.values[2], r.values[3]});
        return out;
    }
    Resources& resources() { return res->getResources(); }

    testing::FakeTextEngine engine;
    lang::Ptr<lua::LuaState> state;
    lang::Ptr<LuaResources> res;
};

TEST_F(LuaResourcesTest, KeysAndTheSpriteIndexFollowTheirRules) {
    // The index keeps a list for each sprite name and its last element answers. For star the list
    // goes from menu to menu, other, so the size changes from 8x8 to 16x4; releasing other
    // shortens the list and 8x8 is back. Directory and extension play no part in a key, which is
    // why elsewhere/other.dat releases other.png.dat.
    run(R"(
        res.setPath("gfx")
        res.createSpriteSheet("a/menu.dat")
        -- b/menu.json has the key menu too: the first sheet answers, nothing is read
        res.createSpriteSheet("b/menu.json")
        local w, h = res.getSpriteBounds("star")
        assert(w == 8 and h == 8, "menu's star")
        local px, py = res.getSpritePivot("ignored", "star")
        assert(px == 4 and py == 4, "the name from argument 2")
        -- other.png.dat is keyed other; a string as second argument is no reload
        res.createSpriteSheet("other.png.dat", "yes")
        w, h = res.getSpriteBounds("star")
        assert(w == 16 and h == 4, "the last loaded star wins")
        res.releaseSpriteSheet("elsewhere/other.dat")
        w = res.getSpriteBounds("star")
        assert(w == 8, "releasing brings the earlier star back")
        local ok, message = pcall(res.releaseSpriteSheet, "menu.dat", "yes")
        assert(not ok and message:find("Excepted type BOOLEAN at stack position 2", 1, true), message)
        -- an image-only release unindexes the sprites and keeps the sheet
        res.releaseSpriteSheet("menu.dat", true)
        assert(res.getSpriteBounds("star") == 0)
        res.createSpriteSheet("a/menu.dat")
        assert(res.getSpriteBounds("star") == 0, "no reload: unchanged")
        res.createSpriteSheet("a/menu.dat", true)
        assert(res.getSpriteBounds("star") == 8, "reloaded and indexed again")
    )");
    // Only menu is left: b/menu.json met a key already in use and added no second sheet, and other
    // was released.
    EXPECT_EQ(resources().getSpriteSheets().size(), 1u);
    EXPECT_EQ(resources().findSpriteSheetBySprite("star"), resources().findSpriteSheet("menu"));
    // The list has one element after the reload too. A second one would mean that the sheet had
    // been indexed on top of itself, and a later release could leave a stale element behind.
    EXPECT_EQ(resources().getSpriteIndex().at("star").size(), 1u);
}

TEST_F(LuaResourcesTest, CompositesShadowSpritesAndTheirEntriesCanBeReadAndSet) {
    // The capture has to be in place before the script runs, because the messages checked further
    // down are logged while it runs.
    testing::AssetLog captured;
    // The bounds of flag are the union of its parts. The star at (0, 0) is shifted by its pivot
    // and covers -4 to 4 both ways; play at (8, 0) covers 8 to 20 across and 0 to 6 down, which
    // gives -4, -4, 20, 6. Setting an entry changes just the fields in the table, but a field that
    // is present and not numeric counts as 0: x was 8 and becomes 0.
    run(R"(
        res.setPath("gfx")
        res.createSpriteSheet("a/menu.dat")
        res.createCompoSpriteSet("compos.dat")
        -- play's last index element is now the composite
        local w, h = res.getSpriteBounds("play")
        assert(w == 8 and h == 8, "the composite's size")
        local l, t, r, b = res.getCompoSpriteBounds("flag")
        assert(l == -4 and t == -4 and r == 20 and b == 6, "flag bounds " .. l .. " " .. t .. " " .. r .. " " .. b)
        local data = res.getCompoSpriteData("flag")
        assert(#data == 2 and data[1][1] == "star" and data[2][1] == "play" and data[2][2] == 8 and data[2][3] == 0)
        local e = res.getCompoSpriteEntry("flag", 0)
        assert(e.name == "star" and e.x == 0 and e.scaleX == 1 and e.flipX == false and e.visible == true)
        assert(res.getCompoSpriteEntry("flag", "play").x == 8)
        assert(res.getCompoSpriteEntry("flag", 2) == nil, "past the last part")
        assert(res.getCompoSpriteEntry("flag", -1) == nil)
        assert(res.getCompoSpriteEntry("flag", "nope") == nil)
        assert(res.getCompoSpriteEntry("flag", true) == nil)
        res.setCompoSpriteEntry("flag", 0, {flipX = true})
        e = res.getCompoSpriteEntry("flag", 0)
        assert(e.flipX == true and e.flipY == false and e.x == 0 and e.scaleX == 1 and e.name == "star")
        res.setCompoSpriteEntry("flag", "play", {name = "star#2", x = "no number", angle = 0.5, visible = false})
        e = res.getCompoSpriteEntry("flag", 1)
        assert(e.name == "star#2" and e.x == 0 and math.abs(e.angle - 0.5) < 1e-6 and e.visible == false)
        assert(res.getCompoSpriteEntry("nothing", 0) == nil)
        res.setCompoSpriteEntry("nothing", 0, {})
        -- an empty set is no set
        res.createCompoSpriteSet("empty.dat")
    )");
    // The sheet still holds its own play, yet the lookup stops at the composite in the last place
    // of the index and does not go on to the sprite behind it.
    EXPECT_EQ(resources().getSprite("play"), nullptr) << "a composite shadows the sheet sprite";
    EXPECT_NE(resources().getCompoSprite("play"), nullptr);
    CompoSprite* flag = resources().getCompoSprite("flag");
    ASSERT_NE(flag, nullptr);
    // Part 1 was play until the script renamed it star#2. The entry keeps the full name, but the
    // sprite is looked up by the part before the #, so it now draws menu's star.
    EXPECT_EQ(flag->getEntry(1)->getSprite(), resources().findSpriteSheet("menu")->findSprite("star"));
    EXPECT_EQ(resources().getCompoSpriteSets().count("empty"), 0u);
    // An unknown composite or part is logged and not thrown: the script above went on past all
    // three of these cases, and the log is the trace they leave.
    const std::vector<std::string> lines = captured.messages();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Could not find composprite (for get): nothing"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Could not find composprite (for set): nothing"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Composite part(nope) not found!"), lines.end());
    // Releasing the composites brings the sprite back.
    run(R"(res.releaseCompoSpriteSet("compos.json"))");
    // The set was created from compos.dat and released as compos.json, so the base name alone
    // decides. With the composite gone, the sheet's play is the last index element again.
    EXPECT_NE(resources().getSprite("play"), nullptr);
}

TEST_F(LuaResourcesTest, DrawSpriteTakesItsAnchorsInEitherOrderAndItsSizeByCount) {
    run(R"(res.setPath("gfx") res.createSpriteSheet("a/menu.dat"))");
    // The star's pivot or the named anchors decide the top left corner. Without anchors it is 10 -
    // 4 and 20 - 4, so (6, 16); with BOTTOM and RIGHT the whole size comes off, 10 - 8 and 20 - 8,
    // so (2, 12). One number after the anchors changes nothing, since a size takes both width and
    // height. With two leading strings the second is the sprite.
    struct Case {
        const char* call;
        std::vector<float> drawn;  // x, y, width, height
    } cases[] = {
        {R"(res.drawSprite("star", 10, 20))", {6, 16, 8, 8}},
        {R"(res.drawSprite("star", 10, 20, "LEFT", "TOP"))", {10, 20, 8, 8}},
        {R"(res.drawSprite("star", 10, 20, "TOP", "LEFT"))", {10, 20, 8, 8}},
        {R"(res.drawSprite("star", 10, 20, "BOTTOM", "RIGHT"))", {2, 12, 8, 8}},
        {R"(res.drawSprite("menu", "star", 10, 20))", {6, 16, 8, 8}},
        {R"(res.drawSprite("star", 10, 20, "TOP", "LEFT", 99))", {10, 20, 8, 8}},
        {R"(res.drawSprite("star", 10, 20, "TOP", "LEFT", 16, 32))", {10, 20, 16, 32}},
        {R"(res.drawSprite("menu", "star", 10, 20, "TOP", "LEFT", 16, 32))", {10, 20, 16, 32}},
        {R"(res.drawCompoSprite("star", 10, 20))", {6, 16, 8, 8}},
    };
    for (const Case& c : cases) {
        // Records pile up in the context, so they are dropped before each call; otherwise the
        // comparison would also see the draws of the cases before it.
        context->clearRecords();
        run(c.call);
        EXPECT_EQ(draws(), (std::vector<std::vector<float>>{c.drawn})) << c.call;
    }
    context->clearRecords();
    run(R"(res.drawSprite("nothing", 1, 2))");
    // An unknown sprite is skipped without an error, as run() would have thrown. An unknown anchor
    // is an error, and its message quotes the word.
    EXPECT_TRUE(draws().empty());
    EXPECT_NE(failure(R"(res.drawSprite("star", 1, 2, "hcenter"))").find("Invalid anchor: hcenter"), std::string::npos);
}

TEST_F(LuaResourcesTest, TextsFallBackToTheirKeyAndAFailedLocaleKeepsTheLoadedOne) {
    // Loading and choosing a language are two steps: loadLocale reads the texts, useLocale makes
    // them the ones that answer. The failing fr_FR load is followed by a lookup of bye, which
    // shows that the old texts are given up only once the new ones have been read.
    run(R"(
        res.setPath("gfx")
        assert(res.getString("texts", "hello") == "hello", "no set yet")
        assert(res.getLocale() == "en_EN")
        res.createTextGroupSet("texts.dat")
        res.loadLocale("texts", "de_DE")
        res.useLocale("de_DE")
        assert(res.getString("texts", "hello") == "Hallo")
        assert(res.getString("texts", "missing") == "missing")
        local ok = pcall(res.loadLocale, "texts", "fr_FR")
        assert(not ok, "fr_FR is not in the file")
        assert(res.getString("texts", "bye") == "Tschuess", "de_DE is still loaded")
        res.loadLocale("texts", "en_EN")
        res.useLocale("en_EN")
        assert(res.getString("texts", "hello") == "Hello")
        res.loadLocale("nothing", "en_EN")
    )");
    TextGroupSet* set = resources().findTextGroupSet("texts");
    ASSERT_NE(set, nullptr);
    // de_DE was loaded first and en_EN after it, and only the latter is still held.
    EXPECT_EQ(set->getTextGroups().size(), 1u) << "loading a language forgets the others";
    // A language without loaded texts (released, or not in the file) is
    // refused: the texts go on answering in the current one.
    for (const char* locale : {"de_DE", "fr_FR"}) {
        SCOPED_TRACE(locale);
        run(std::string("res.useLocale('") + locale + "')");
        EXPECT_EQ(resources().getLocale(), "en_EN");
        // Going through failure() turns a failed assert into a plain mismatch with its message, so
        // the loop still reaches the second locale, and the trace tells which one it was.
        EXPECT_EQ(failure(R"(assert(res.getString("texts", "hello") == "Hello"))"), "");
    }
}

TEST_F(LuaResourcesTest, FontsNeedToBeSetAndReleaseByTheirBaseName) {
    // No font is chosen at the start, and both measuring and drawing refuse to go on without one.
    // Choosing an unknown name, as the next script does, raises no error.
    const std::string noFont = failure("res.getFontHeight()");
    EXPECT_NE(noFont.find("No font is set while trying to get font height!"), std::string::npos) << noFont;
    EXPECT_NE(failure(R"(res.drawString("t", "k", 0, 0))").find("No font is set while trying to draw string"),
              std::string::npos);
    // The measures belong together: 15 above and 5 below the baseline make the height of 20, and
    // three letters of 6 each make 18.
    run(R"(
        res.createSystemFont("ui", "Fake", 20, 255, 255, 0, 0)
        res.useFont("nothing")
        res.useFont("ui")
        assert(res.getFontHeight() == 20 and res.getFontMaxAscending() == 15 and res.getFontMaxDescending() == 5)
        assert(res.getStringWidth("abc") == 18 and res.getFontTracking() == 0 and res.getFontLeading() == 24)
        res.drawString("t", "key", 3, 4, "BASELINE")
        res.createSystemFont("big.font", "Fake", 10, 255, 0, 0, 0)
        res.releaseFont("big.font")
        res.releaseFont("dir/ui.x")
        -- the current font outlives its release
        assert(res.getFontHeight() == 20)
        local ok, message = pcall(res.createSystemFont, "b", "Fake", 10, 255, 0, 0, 0, 1)
        assert(not ok and message:find("Style Bold is not available for font Fake.", 1, true), message)
        ok, message = pcall(res.createSystemFontWithStroke, "c", "Missing", 10, 255, 0, 0, 0, 0, 1, 255, 0, 0, 0)
        assert(not ok and message:find("Font Missing is not available.", 1, true), message)
        local names = res.getAvailableSystemFonts()
        assert(#names == 2 and names[1] == "Fake" and names[2] == "Fake-Bold")
    )");
    EXPECT_EQ(resources().getFonts().count("big.font"), 1u) << "big.font is looked up as big";
    EXPECT_EQ(resources().getFonts().count("ui"), 0u);
    // There is no text group t, so the key itself is the text to draw, and it is rasterised once.
    EXPECT_EQ(engine.fake->renders, (std::vector<std::string>{"key"}));
    const auto regions = context->ops("drawRegion");
    EXPECT_EQ(regions.size(), 1u);
    // Colours come as alpha, red, green, blue.
    auto* font = static_cast<SystemFont*>(resources().getFont());
    // The script passed 255, 255, 0, 0 after the size, which is opaque red. Read as red, green,
    // blue, alpha the same numbers would be a transparent yellow.
    EXPECT_EQ(font->getImpl()->color.toARGB(), 0xFFFF0000u);
}

TEST_F(LuaResourcesTest, TheClipRectangleRoundsTowardZeroAndReachesTheRenderState) {
    // The edges are cut to whole numbers, not the size. The right edge is 10.7 + 5.5 = 16.2, cut
    // to 16, and the bottom is 20.2 + 5.5 = 25.7, cut to 25. Less the left 10 and the top 20 that
    // leaves 6 by 5, though both sizes went in as 5.5.
    run(R"(
        local l, t, w, h = res.getClipRect()
        assert(l == -10000 and t == -10000 and w == 20000 and h == 20000)
        res.setClipRect(10.7, 20.2, 5.5, 5.5)
        l, t, w, h = res.getClipRect()
        assert(l == 10 and t == 20 and w == 6 and h == 5, l .. " " .. t .. " " .. w .. " " .. h)
    )");
    // The render state keeps edges where the script sees width and height, so right is 10 + 6 and
    // bottom is 20 + 5.
    const gr::Rect& clip = context->getRenderState().clip;
    EXPECT_EQ(clip.left, 10);
    EXPECT_EQ(clip.top, 20);
    EXPECT_EQ(clip.right, 16);
    EXPECT_EQ(clip.bottom, 25);
}

TEST_F(LuaResourcesTest, AudioPlaysThroughTheOutputAndNeedsOne) {
    run(R"(res.setPath("gfx") res.createAudio("beep.wav", "beep"))");
    struct Case {
        const char* call;
        const char* message;
    } noOutput[] = {
        {R"(res.playAudio("beep"))", "Trying to play audio clip but no audio output has been created"},
        {R"(res.playAudio("nothing"))", "Trying to play audio clip but no audio output has been created"},
        {R"(res.stopAudio("beep"))", "Trying to stop audio clip but no audio output has been created"},
        {R"(res.stopAllAudio())", "Trying to stop all audio clips but no audio output has been created"},
        {R"(res.startAudioOutput())", "Trying to start audio output but no audio output has been created"},
        {R"(res.startAudioInput())", "Trying to start audio input but no audio input has been created"},
    };
    // The output is checked before the clip is looked up: an unknown clip gives the same message
    // as a known one.
    for (const Case& c : noOutput) EXPECT_NE(failure(c.call).find(c.message), std::string::npos) << c.call;
    // What skips a missing output.
    run(R"(
        res.stopAudioOutput() res.stopAudioInput() res.setMasterVolume(0.5) res.releaseAudio("nothing")
        assert(res.isAudioPlaying("beep") == false)
        res.setTrackVolume(0.5, 1)
        assert(res.getTrackVolume(1) == 0)
    )");
    // The 0.5 set in the script is not remembered for an output created later; without an output
    // the volume reads as 0.
    EXPECT_EQ(res->getMasterVolume(), 0.0f);
    // A sound that can't be played still yields a handle, with id -1, so scripts may pass it on
    // without a check. The query and the stop take a handle or a clip name, and another type such
    // as 42 matches nothing and raises no error.
    run(R"(
        res.createAudioOutput(1, 16, 16000)
        res.createAudioInput(1, 16, 16000)
        -- a stopped output's mixer plays nothing
        assert(handleId(res.playAudio("beep")) == -1)
        assert(res.startAudioOutput() == true)
        local none = res.playAudio("nothing")
        assert(type(none) == "userdata" and handleId(none) == -1)
        assert(res.isAudioPlaying(none) == false)
        local h = res.playAudio("beep", 0.5, true, 2)
        assert(handleId(h) >= 0 and res.isAudioPlaying(h) and res.isAudioPlaying("beep"))
        assert(res.isAudioPlaying(42) == false)
        res.stopAudio(42)
        res.stopAudio(h)
        assert(not res.isAudioPlaying(h))
        h = res.playAudio("beep")
        res.stopAudio("beep")
        assert(not res.isAudioPlaying("beep"))
        local ok, message = pcall(res.playAudio, "beep", "loud")
        assert(not ok and message:find("Excepted type NUMBER at stack position 2", 1, true), message)
        res.createAudio("beep.wav", "mem", false)
        res.createCompositeAudio("ab", {"beep", "missing", "mem"})
        res.createCompositeAudio("a", {"beep", nil, "mem"})
        res.setMasterVolume(0.25)
        res.setTrackVolume(0.5, 1)
        assert(res.getTrackVolume(1) == 0.5)
        res.startAudioInput()
        res.stopAudioOutput()
        res.releaseAudio("mem")
    )");
    EXPECT_FLOAT_EQ(res->getMasterVolume(), 0.25f);
    // The 99 stands for an id that is unknown or no composite, since dynamic_cast gives null for
    // both. It can't be mistaken for one of the small counts expected here.
    auto members = [&](const char* id) {
        auto* composite = dynamic_cast<audio::CompositeAudioClip*>(resources().findAudioClip(id));
        return composite ? composite->getMembers().size() : size_t(99);
    };
    // An unknown member is left out and the rest is kept, so ab has two. In a the nil at the
    // second place ends the list, so mem is never reached. The count of ab holds although mem has
    // been released, because the composite keeps its members itself.
    EXPECT_EQ(members("ab"), 2u);
    EXPECT_EQ(members("a"), 1u);
    EXPECT_EQ(resources().findAudioClip("mem"), nullptr);
    audio::AudioClip* beep = resources().findAudioClip("beep");
    ASSERT_NE(beep, nullptr);
    EXPECT_NE(beep->getSource()->toString().find("beep.wav"), std::string::npos) << "two arguments: streamed";
    // Any message will do here; the test asks only that an output with 3 as its first argument is
    // refused with an error.
    EXPECT_NE(failure(R"(res.createAudioOutput(3, 16, 44100))"), "");
}

TEST_F(LuaResourcesTest, OpenUrlAsksTheOpenerItWasGiven) {
    run(R"(assert(res.openURL("https://example.org/") == false))");
    std::vector<std::string> opened;
    // The opener's answer is handed back to the script. The list ends with a single address
    // because the first openURL ran before there was an opener and returned false without calling
    // anything.
    res->setUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    run(R"(assert(res.openURL("https://example.org/") == true))");
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/"}));
}

TEST_F(LuaResourcesTest, CaptureSpriteMakesAScreenSizedSpriteAndReusesItsImage) {
    run(R"(res.captureSprite("shot"))");
    Sprite* shot = resources().getSprite("shot");
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->getWidth(), context->getWidth());
    EXPECT_EQ(shot->getHeight(), context->getHeight());
    gr::Image* image = resources().findSpriteSheet("shot")->getImage();
    run(R"(res.captureSprite("shot"))");
    // The same pointers come back, so a sprite or image fetched before a second capture stays the
    // current one. The sheet is found under the name of the sprite.
    EXPECT_EQ(resources().getSprite("shot"), shot);
    EXPECT_EQ(resources().findSpriteSheet("shot")->getImage(), image);
}

TEST_F(LuaResourcesTest, AllFiftyTwoFunctionsAreRegistered) {
    // Only values of type function are counted, so this and _G don't add to the number. Adding or
    // removing a script function means changing the 52 here.
    run(R"(
        local n = 0
        for k, v in pairs(res) do if type(v) == "function" then n = n + 1 end end
        assert(n == 52, "functions: " .. n)
        assert(res.this == res and res._G == _G)
    )");
}

}  // namespace
}  // namespace game
