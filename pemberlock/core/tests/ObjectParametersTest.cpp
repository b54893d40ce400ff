// Per-object parameters and scales, and the scripts' text clipping measured
// with a real bitmap font.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/game/Resources.h"
#include "engine/game/tests/AssetFixtures.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/tests/GameTestSupport.h"
#include "pemberlock/physics/GameObject.h"
#include "testing/ZE3VWriter.h"

namespace {

// Each test gets a running game with one object, the box 'a' at the origin. Tests change it
// through script calls and then look at the GameObject behind it.
class ObjectParameters : public ::testing::Test {
protected:
    ObjectParameters() {
        folders.addStartScripts(
            "function applyForcesAtPhysicsStep() end\n"
            "function updatePhysicsStep(dt) end\n"
            "function clearLuaForceFunctions() end\n"
            "function updateObjectProperties() end\n"
            "function removeBlocks() end\n"
            "function blockCollision() end\n"
            "deadBlocks = {}\n");
        game = std::make_unique<gametest::Game>();
        game->run("createBox('a', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)");
    }
    // Looks the object up again at each call and dereferences the result unchecked, so 'a' must
    // still exist.
    GameObject& a() { return *game->lua().getPhysics().find("a"); }
    gametest::GameFolders folders;
    std::unique_ptr<gametest::Game> game;
};

}  // namespace

TEST_F(ObjectParameters, BodyTypeParallaxPassThroughAndForces) {
    // Both arguments drop their fraction: parameter 2.7 acts as 2, and the value 1.9 switches
    // parallax on just as 1 would. For the flag, 2 and -0.5 both mean off. As a body type, 7 gives
    // a dynamic body.
    struct Case {
        const char* call;
        std::function<bool(GameObject&)> holds;
    } cases[] = {
        {"setObjectParameter('a', 2, 0)", [](GameObject& o) { return o.body->GetType() == b2_staticBody; }},
        {"setObjectParameter('a', 2, 1)", [](GameObject& o) { return o.body->GetType() == b2_dynamicBody; }},
        {"setObjectParameter('a', 2, 2)", [](GameObject& o) { return o.body->GetType() == b2_kinematicBody; }},
        {"setObjectParameter('a', 2.7, 7)", [](GameObject& o) { return o.body->GetType() == b2_dynamicBody; }},
        {"setObjectParameter('a', 5, 0.25)",
         [](GameObject& o) {
             // 0.25 has an exact binary form, so the comparison needs no tolerance.
             for (float f : o.parallaxFactors)
                 if (f != 0.25f) return false;
             return true;
         }},
        {"setObjectParameter('a', 6, 1.9)", [](GameObject& o) { return o.parallax; }},
        {"setObjectParameter('a', 6, 2)", [](GameObject& o) { return !o.parallax; }},
        {"setObjectParameter('a', 6, -0.5)", [](GameObject& o) { return !o.parallax; }},
        {"setObjectParameter('a', 8, 1)", [](GameObject& o) { return o.forcesAlways; }},
        {"setObjectParameter('a', 8, 0)", [](GameObject& o) { return !o.forcesAlways; }},
        {"setObjectParameter('a', 6, 0/0)", [](GameObject& o) { return !o.parallax; }},
        // Unknown parameters, and parameters no integer holds, change nothing.
        {"setObjectParameter('a', 3, 1); setObjectParameter('a', 1/0, 1); setObjectParameter('a', 0/0, 1)",
         [](GameObject& o) { return !o.parallax && !o.forcesAlways && o.body->GetType() == b2_dynamicBody; }},
    };
    // The rows act on the same object in turn. The 2.7 row finds a kinematic body, so a dynamic
    // one proves the call took effect, and the last row relies on the type and flags that earlier
    // rows left.
    for (const Case& c : cases) {
        game->run(c.call);
        EXPECT_TRUE(c.holds(a())) << c.call;
    }
}

TEST_F(ObjectParameters, PassThroughReadsItsEffectsFromTheObjectsTable) {
    // Starts from a value other than zero, so the check below can tell that switching pass-through
    // on resets the countdown.
    a().passThroughCountdown = 3;
    // The names go into the object's table first, because parameter 7 reads them at the moment it
    // is set.
    game->run("objects.world.a.passThroughParticles = 'sparks'\n"
              "objects.world.a.passThroughSound = 12\n"  // not a string: empty
              "setObjectParameter('a', 7, 1)");
    EXPECT_TRUE(a().passThrough);
    EXPECT_EQ(a().passThroughParticles, "sparks");
    EXPECT_EQ(a().passThroughSound, "");
    EXPECT_FLOAT_EQ(a().passThroughCountdown, 0);
    // The angle is held to the range from 0 up to, but not including, a full turn; its exact value
    // is left open.
    EXPECT_GE(a().passThroughAngle, 0);
    EXPECT_LT(a().passThroughAngle, 2 * 3.1415927f);
    game->run("objects.world.a.passThroughParticles = nil\nsetObjectParameter('a', 7, 0)");
    EXPECT_FALSE(a().passThrough);
    EXPECT_EQ(a().passThroughParticles, "");
}

TEST_F(ObjectParameters, ATypeChangeFromAContactCallbackWaitsForTheStepsEnd) {
    // Box2D does not allow a body's type to change while its world is stepping, and
    // projectileCollision runs inside the step. The request therefore has to be kept and carried
    // out afterwards. Gravity is zero so that the shot flies straight at the box.
    game->run("setWorldGravity(0, 0)\n"
              "blockTable.damageFactors.stone = { damageMultiplier = {}, velocityMultiplier = {} }\n"
              "createCircle('shot', '', -2, 0, 0.5, 1, 0, 0, true, 0)\n"
              "setColliderType('shot', 3)\n"
              "objects.world.shot.damageFactors = 'stone'\n"
              "objects.world.a.strength = 1000\n"
              "function projectileCollision(p, o) setObjectParameter(o, 2, 0); hit = o end\n"
              "setVelocity('shot', 30, 0)\n"
              "setPhysicsEnabled(true)");
    // At 30 units a second and 1/30 second a frame, the shot covers about one unit a frame. From x
    // = -2, four frames are enough to reach the box at 0.
    for (int i = 0; i < 4; ++i) game->app().update(1.0f / 30, &game->context());
    // The callback sets hit after calling setObjectParameter, so this also shows that the call
    // returned without an error.
    EXPECT_EQ(game->eval("hit"), "a");
    EXPECT_EQ(a().body->GetType(), b2_staticBody);
}

TEST_F(ObjectParameters, ScalesAndNamesOfNoObject) {
    game->run("setScale('a', 0.5, 2)\nsx, sy = getScale('a')");
    EXPECT_EQ(game->eval("sx .. ',' .. sy"), "0.5,2");
    float x = 0, y = 0;
    a().getScale(x, y);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 2);
    EXPECT_FLOAT_EQ(a().body->GetFixtureList()->GetShape()->m_radius, 0.1f);  // the body is not resized
    // A scale that is not a number is refused, and the 0.5 set before stays.
    game->run("setScale('a', 0/0, 1)");
    a().getScale(x, y);
    EXPECT_FLOAT_EQ(x, 0.5f);

    gametest::LogRecorder log;
    game->run("setObjectParameter('ghost', 6, 1)\nsetScale('ghost', 3, 3)\ngx, gy = getScale('ghost')");
    // An unknown name reads as scale 1,1 even after setScale was given 3,3 for it.
    EXPECT_EQ(game->eval("gx .. ',' .. gy"), "1,1");
    EXPECT_EQ(game->lua().getPhysics().find("ghost"), nullptr);
    // Neither setter may create an object for the unknown name; 'a' is still the one object there
    // is.
    EXPECT_EQ(game->lua().getPhysics().gameObjects.size(), 1u);
    EXPECT_TRUE(log.contains("ghost"));
    // A name of the wrong type raises an error, whereas an unknown name is just logged.
    EXPECT_NE(game::testing::thrown([&] { game->run("getScale(5)"); }), "");
}

namespace {

// Every lowercase letter is 10 pixels wide, a space 5, a hyphen 6, é 6 and
// the zero-width space 0; no tracking.
class TextClipping : public ::testing::Test {
protected:
    TextClipping() {
        folders.addStartScripts();
        std::vector<testing_support::ZE3VWriter::Glyph> glyphs;
        // The tests measure text and draw none, so all glyphs can share one corner of a tiny
        // picture; the fourth value is the width that counts.
        for (int c = 'a'; c <= 'z'; ++c) glyphs.push_back({c, 0, 0, 10, 10, 8});
        glyphs.push_back({' ', 0, 0, 5, 10, 8});
        glyphs.push_back({'-', 0, 0, 6, 10, 8});
        glyphs.push_back({0xE9, 0, 0, 6, 10, 8});
        // In UTF-8 this character is the bytes 226, 128 and 139, as the Lua literal in the cases
        // spells it.
        glyphs.push_back({0x200B, 0, 0, 0, 10, 8});
        folders.addBundleFile("data/fonts/f.dat", testing_support::ZE3VWriter().font("glyphs.png", 12, 0, glyphs).bytes());
        game::testing::writePng(folders.bundle() + "/data/fonts/glyphs.png", 8, 8, [](int, int) { return 0xFFFFFFFFu; });
        folders.addBundleFile("data/texts.dat", testing_support::ZE3VWriter()
                                                    .text({"en"}, {"greeting"}, {{"hi there"}})
                                                    .bytes());
        game = std::make_unique<gametest::Game>();
        resources = game->lua().getResources();
    }
    // "line|line#count#widest" of the scripts' clippedText.
    std::string clip(const std::string& arguments) {
        // clipText leaves its result in the global clippedText. The line count is part of the text
        // because joining alone cannot tell one empty line, "#1#0", from no line at all, "#0#0".
        game->run("clipText(" + arguments + ")");
        return game->eval("table.concat(clippedText.lines, '|') .. '#' .. #clippedText.lines .. '#' .. "
                          "clippedText.widestLine");
    }
    gametest::GameFolders folders;
    std::unique_ptr<gametest::Game> game;
    game::Resources* resources = nullptr;
};

}  // namespace

TEST_F(TextClipping, LinesFromABitmapFont) {
    ASSERT_NE(resources, nullptr);
    resources->createBitmapFont("fonts/f.dat", false);
    resources->useFont("f");
    // Four letters of 10 and a space of 5 make 45. The widths expected below rest on these
    // numbers.
    ASSERT_EQ(resources->getStringWidth("ab cd", 0, 5), 45);
    // At width 50, 'ab cd' takes 45 and fits, but with ' ef' it would take 70, so the line ends
    // before the space. 'well-known' would take 96; split after the hyphen it gives 46 and 50,
    // hence the widest line of 50. In 'abcdefg' at 35, three letters take 30 and a fourth would
    // make 40.
    struct Case {
        const char* text;  // a Lua string literal
        float width;
        const char* expected;
    } cases[] = {
        {"'abc'", 0, "#1#0"},  // one empty line
        {"'abc'", -5, "#1#0"},
        {"''", 100, "#0#0"},
        {"'ab cd'", 100, "ab cd#1#45"},
        {"'ab cd'", 45, "ab|cd#2#20"},  // a run as wide as the width does not fit
        {"'ab cd ef gh'", 50, "ab cd|ef gh#2#45"},
        {"'ab\\ncd'", 100, "ab|cd#2#20"},
        {"'ab  \\ncd'", 100, "ab  |cd#2#30"},  // spaces before a line feed stay
        {"'ab\\n\\ncd\\n'", 100, "ab||cd#3#20"},  // no empty last line
        {"'ab   '", 100, "ab#1#20"},
        {"'ab    cd'", 30, "ab|cd#2#20"},  // the spaces at a width break go
        {"'well-known'", 60, "well-|known#2#50"},
        {"'abcdefg'", 35, "abc|def|g#3#30"},
        {"'abc'", 5, "a|b|c#3#10"},  // narrower than any character: one each
        {"'ab\\226\\128\\139cd'", 35, "ab|cd#2#20"},  // zero-width space
        {"'\\195\\169\\195\\169 \\195\\169'", 100, "\xC3\xA9\xC3\xA9 \xC3\xA9#1#23"},
    };
    for (const Case& c : cases) {
        char width[32];
        std::snprintf(width, sizeof width, "%g", static_cast<double>(c.width));
        // No text group is called 'none', so the literal itself is the text that gets clipped.
        EXPECT_EQ(clip(std::string("'none', ") + c.text + ", " + width), c.expected) << c.text << " in " << width;
    }
    // The text of a text group; a missing one is its key.
    resources->createTextGroupSet("texts.dat", false);
    resources->loadLocale("texts", "en");
    resources->setLocale("en");
    // Seven letters and a space: 7 * 10 + 5 = 75.
    EXPECT_EQ(clip("'texts', 'greeting', 100"), "hi there#1#75");
    EXPECT_EQ(clip("'texts', 'missing key', 110"), "missing key#1#105");
}

TEST_F(TextClipping, WithoutAFontTheMeasureFails) {
    // No font has been chosen in this test, so the first character to be measured raises the
    // error.
    EXPECT_EQ(game::testing::thrown([&] { game->run("clipText('none', 'abc', 100)"); }),
              "No font is set while trying to get string width");
    EXPECT_EQ(clip("'none', '', 100"), "#0#0");  // nothing to measure
    // A width of zero, or one that is not a number, is answered before any measuring, so even a
    // text with characters needs no font.
    EXPECT_EQ(clip("'none', 'abc', 0"), "#1#0");
    EXPECT_EQ(clip("'none', 'abc', 0/0"), "#1#0");
}
