// The cut-scene player as the scripts use it: the game on the real GL
// context (offscreen, llvmpipe), encrypted cut-scene files written into app
// data by our own packer, Lua driving "AnimationWrapperNative", pixels read
// back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/framework/App.h"
#include "engine/game/ComponentFactory.h"
#include "engine/game/Entity.h"
#include "engine/game/Host.h"
#include "engine/game/Resources.h"
#include "engine/game/SpriteSheet.h"
#include "engine/gr/Image.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/img/SurfaceFormat.h"
#include "engine/io/SchemeRegistry.h"
#include "pemberlock/core/DataPack.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/PemberlockClassic.h"
#include "pemberlock/core/Secrets.h"
#include "pemberlock/core/tests/GameTestSupport.h"
#include "pemberlock/physics/GamePhysics.h"
#include "testing/HeadlessGL.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr int kWidth = 128, kHeight = 64;
// Read back as 0xAABBGGRR.
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kBlack = 0xFF000000u;

// The hero: a custom sprite in the slot "body" (entity "slot_body") whose
// attachment comes from the skins, and an entity carrying the spine events.
// The action "walk" lasts 0.75 s.
const char* const heroAnimation = R"({"name": "scene",
  "comps": [{"type": "game::Animation", "data": {"version": "0.8", "actions": {"walk": {"clips": {"main": {
      "targets": {
        "slot_body": {"sprite": {"type": "DiscreteString", "keyframes": [[0, "body"]]}},
        "spine": {"spineEvent": {"type": "DiscreteString",
                                 "keyframes": [[0, ""], [0.5, "hit:3:0.5:big"], [0.75, "hit"]]}}}}}}}}}],
  "children": [{"name": "slot_body", "comps": [{"type": "game::SpriteComponentCustom"}]},
               {"name": "spine"}]})";

// Sprite "duo" is red on its left half, green on its right; "blue" is blue.
// Both have their pivot at the top-left corner, so the custom sprite's
// centring shows: the attachment puts the slot at (40, 32) and the sprite
// covers 32..47 by 24..39.
const char* const heroSkins = R"({
  "default": {"body": {"body": {"name": "duo", "x": 40, "y": 32}}},
  "blue": {"body": {"body": {"name": "blue", "x": 40, "y": 32}}}})";

class CutscenePlayer : public ::testing::Test {
protected:
    void SetUp() override {
        try {
            m_gl = std::make_unique<testing_support::HeadlessGL>(kWidth, kHeight);
        } catch (const std::exception& e) {
            GTEST_SKIP() << "no GL context: " << e.what();
        }
        m_folders.addStartScripts();
        m_context = gr::gles2::GL_Context::create(kWidth, kHeight, 0, nullptr);
        framework::App::Configuration config;
        GameApp::configure(config);
        m_app.reset(createApp(&m_os, m_context.get()));
        m_game = static_cast<PemberlockClassic*>(m_app.get());
        addSheet();
        run("events = {}\n"
            "function record(...)\n"
            "  local parts = {}\n"
            "  for i = 1, select('#', ...) do parts[i] = tostring((select(i, ...))) end\n"
            "  events[#events + 1] = table.concat(parts, '|')\n"
            "end\n");
        addCutscene("hero.anim.json", heroAnimation, heroSkins);
    }

    void TearDown() override {
        m_app.reset();
        m_context = nullptr;
        io::clearMountsForTesting();
    }

    void addSheet() {
        lang::Ptr<gr::Image> image(m_context->createImage(32, 16, 0, img::SurfaceFormat::A8B8G8R8, 0));
        std::vector<uint32_t> pixels(32 * 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) pixels[size_t(y * 32 + x)] = x < 8 ? kRed : x < 16 ? kGreen : kBlue;
        image->setSurfaceData(0, 0, pixels.data(), 32 * 4, 0, 32, 16, img::SurfaceFormat::A8B8G8R8);
        lang::Ptr<game::SpriteSheet> sheet(new game::SpriteSheet(image));
        sheet->addSprite("duo", 0, 0, 16, 16, 0, 0);
        sheet->addSprite("blue", 16, 0, 16, 16, 0, 0);
        m_game->getGameLua()->getResources()->addSpriteSheet("sheet", sheet);
    }

    void addCutscene(const std::string& animationFile, const std::string& animation, const std::string& skins,
                     const std::vector<uint8_t>& key = getDataFileKey()) {
        const std::string skinsFile = animationFile.substr(0, animationFile.size() - 10) + ".skins.json";
        addFile(animationFile, animation, key);
        addFile(skinsFile, skins, key);
    }
    void addFile(const std::string& name, const std::string& text, const std::vector<uint8_t>& key) {
        const std::vector<uint8_t> packed = DataPack::dataFile(name, text, key);
        m_folders.addAppDataFile(name, std::string(packed.begin(), packed.end()));
    }

    void run(const std::string& chunk) {
        GameLua* lua = m_game->getGameLua();
        lua->getState()->executeBuffer(chunk.data(), static_cast<int>(chunk.size()), "test", lua);
    }
    std::string eval(const std::string& expression) {
        run("__result = tostring(" + expression + ")");
        return m_game->getGameLua()->get<std::string>("__result");
    }
    int countEvents(const std::string& text) {
        return std::stoi(eval("(function() local n = 0 for _, e in ipairs(events) do if e == '" + text +
                              "' then n = n + 1 end end return n end)()"));
    }
    // One frame of the tag drawn alone on black.
    void drawFrame(const std::string& tag) {
        m_context->clear(0xFF000000u, true, true, false);
        run("AnimationWrapperNative.draw('" + tag + "')");
        m_context->present();
    }
    uint32_t pixel(int x, int y) const { return m_gl->readPixel(x, y); }
    std::vector<std::string> childrenOfRoot() const {
        std::vector<std::string> names;
        if (game::Entity* root = game::Host::getRoot())
            for (game::Entity* e = root->getFirstChild(); e; e = e->getNextSibling()) names.push_back(e->getName());
        return names;
    }

#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler m_mesaAllocations;  // Mesa keeps its allocations to the end
#endif
    std::unique_ptr<testing_support::HeadlessGL> m_gl;
    gametest::GameFolders m_folders;
    gametest::TestOS m_os;
    lang::Ptr<gr::gles2::GL_Context> m_context;
    std::unique_ptr<framework::App> m_app;
    PemberlockClassic* m_game = nullptr;
    gametest::LogRecorder m_log;
};

TEST_F(CutscenePlayer, OnceEndsWithOnePlaybackEndAfterTheSpineEvents) {
    run("AnimationWrapperNative.loadFromAppData('hero', 'hero.anim.json')\n"
        "AnimationWrapperNative.start('hero', 'walk', 'once')\n"
        "AnimationWrapperNative.setPlaybackEvent('hero', 'walk', 'once', record)\n");
    EXPECT_EQ(eval("AnimationWrapperNative.isPlaying('hero')"), "true");
    for (int i = 0; i < 4; ++i) run("AnimationWrapperNative.update(0.5)");
    EXPECT_EQ(eval("table.concat(events, ';')"),
              "hero|walk|hit|3|0.5|big;hero|walk|hit|0|0|hit;hero|walk|PLAYBACK_END");
}

TEST_F(CutscenePlayer, RepeatReportsEveryLoopAndKeepsPlaying) {
    run("AnimationWrapperNative.loadFromAppData('hero', 'hero.anim.json')\n"
        "AnimationWrapperNative.start('hero', 'walk', 'repeat')\n"
        "AnimationWrapperNative.setPlaybackEvent('hero', 'walk', 'repeat', record)\n");
    for (int i = 0; i < 3; ++i) run("AnimationWrapperNative.update(0.8)");
    EXPECT_EQ(countEvents("hero|walk|PLAYBACK_REPEAT"), 3);
    EXPECT_EQ(countEvents("hero|walk|PLAYBACK_END"), 0);
    EXPECT_EQ(eval("AnimationWrapperNative.isPlaying('hero')"), "true");
}

TEST_F(CutscenePlayer, TheLaterOfStartAndSetPlaybackEventOwnsTheEnd) {
    // start after setPlaybackEvent puts the player's own handler back: no
    // playback reports, though the spine events still reach the function.
    run("AnimationWrapperNative.loadFromAppData('hero', 'hero.anim.json')\n"
        "AnimationWrapperNative.setPlaybackEvent('hero', 'walk', 'once', record)\n"
        "AnimationWrapperNative.start('hero', 'walk', 'once')\n");
    for (int i = 0; i < 3; ++i) run("AnimationWrapperNative.update(0.5)");
    EXPECT_EQ(countEvents("hero|walk|PLAYBACK_END"), 0);
    EXPECT_EQ(countEvents("hero|walk|hit|0|0|hit"), 1);
    EXPECT_EQ(eval("AnimationWrapperNative.isPlaying('hero')"), "false");

    // Without a callback, repeat loops on.
    run("AnimationWrapperNative.start('hero', 'walk', '')");
    for (int i = 0; i < 5; ++i) run("AnimationWrapperNative.update(0.8)");
    EXPECT_EQ(eval("AnimationWrapperNative.isPlaying('hero')"), "true");
    run("AnimationWrapperNative.pause('hero')");
    EXPECT_EQ(eval("AnimationWrapperNative.isPlaying('hero')"), "false");
}

TEST_F(CutscenePlayer, MisuseIsLoggedAsThePlayerWordsIt) {
    struct Case {
        const char* chunk;
        const char* message;
    };
    const Case cases[] = {
        {"AnimationWrapperNative.start('hero', 'walk', 'once')",
         "AnimationWrapper::play( hero, walk ) - No cutscenes loaded."},
        {"AnimationWrapperNative.loadFromAppData('hero', 'hero.anim.json')", nullptr},
        {"AnimationWrapperNative.start('hero', 'fly', 'once')",
         "AnimationWrapper::play( hero, fly ) - Action 'fly' doesn't exist."},
        {"AnimationWrapperNative.start('hero', 'walk', 'sideways')",
         "AnimationWrapper::play( hero, walk ) - Invalid playback mode 'sideways'."},
        {"AnimationWrapperNative.start('ghost', 'walk', 'once')",
         "AnimationWrapper::findScene( ghost ) - Tag 'ghost' doesn't exist."},
        {"AnimationWrapperNative.draw('ghost')", "AnimationWrapper::draw( ghost ) - Tag 'ghost' doesn't exist."},
        {"AnimationWrapperNative.draw('ghost')", "AnimationWrapper::draw( ghost ) - Cutscene 'ghost' doesn't have camera."},
        {"AnimationWrapperNative.close('ghost')", "AnimationWrapper::close( ghost ) - Tag 'ghost' doesn't exist."},
        {"AnimationWrapperNative.setScale('ghost', 2, 2)",
         "AnimationWrapper::setScale( ghost, 2.000000, 2.000000 ) - Scene for tag 'ghost' doesn't exist."},
        {"AnimationWrapperNative.setSkin('hero', 'green')", "AnimationSkins -- Missing skin: green"},
    };
    for (const Case& c : cases) {
        run(c.chunk);
        if (c.message) {
            EXPECT_TRUE(m_log.contains(c.message)) << c.chunk;
        }
    }
    for (const auto& line : m_log.lines())
        if (line.message.rfind("AnimationWrapper::", 0) == 0) {
            EXPECT_EQ(line.level, 1) << line.message;
        }
    // An invalid mode still records the control: it plays, and without an
    // end handler of its own it finishes once.
    EXPECT_EQ(eval("AnimationWrapperNative.isPlaying('hero')"), "true");
    // Wrong argument types are the script's error.
    EXPECT_THROW(run("AnimationWrapperNative.start('hero', 3, 'once')"), std::exception);
}

TEST_F(CutscenePlayer, SkinsChooseTheDrawnSpriteAndScaleMirrors) {
    run("AnimationWrapperNative.loadFromAppData('hero', 'hero.anim.json')\n"
        "AnimationWrapperNative.start('hero', 'walk', 'repeat')\n");
    drawFrame("hero");
    EXPECT_EQ(pixel(35, 32), kRed);
    EXPECT_EQ(pixel(44, 32), kGreen);
    // Centred on the slot: columns 32..47, rows 24..39.
    EXPECT_EQ(pixel(31, 32), kBlack);
    EXPECT_EQ(pixel(48, 32), kBlack);
    EXPECT_EQ(pixel(40, 23), kBlack);
    EXPECT_EQ(pixel(40, 24), kGreen);
    EXPECT_EQ(pixel(40, 39), kGreen);
    EXPECT_EQ(pixel(40, 40), kBlack);
    EXPECT_EQ(eval("table.concat({AnimationWrapperNative.getEntityPosition('hero', 'slot_body')}, ',')"), "40,32");

    run("AnimationWrapperNative.setSkin('hero', 'blue')\nAnimationWrapperNative.seek('hero', 0)");
    drawFrame("hero");
    EXPECT_EQ(pixel(35, 32), kBlue);
    EXPECT_EQ(pixel(44, 32), kBlue);

    run("AnimationWrapperNative.setSkin('hero', 'default')\nAnimationWrapperNative.seek('hero', 0)\n"
        "AnimationWrapperNative.setTranslation('hero', 64, 0)");
    drawFrame("hero");
    EXPECT_EQ(pixel(99, 32), kRed);
    EXPECT_EQ(pixel(108, 32), kGreen);

    // Mirrored about the cut-scene's origin (x 64): the slot at 64 - 40,
    // its halves swapped.
    run("AnimationWrapperNative.setScale('hero', -1, 1)");
    drawFrame("hero");
    EXPECT_EQ(pixel(19, 32), kGreen);
    EXPECT_EQ(pixel(28, 32), kRed);
    EXPECT_EQ(pixel(99, 32), kBlack);
    // The queries relative to the scene ignore the placement.
    EXPECT_EQ(eval("table.concat({AnimationWrapperNative.getEntityWorldPosition('hero', 'slot_body')}, ',')"),
              "40,32");
    EXPECT_EQ(eval("table.concat({AnimationWrapperNative.getEntityWorldScale('hero', 'slot_body')}, ',')"), "1,1");
    EXPECT_EQ(eval("table.concat({AnimationWrapperNative.getEntityScale('hero', 'nobody')}, ',')"), "1,1");

    // A rotation drops the transformer's scale but the mirroring stays.
    run("AnimationWrapperNative.setScale('hero', -2, 1)\nAnimationWrapperNative.setRotation('hero', 0)");
    drawFrame("hero");
    EXPECT_EQ(pixel(19, 32), kGreen);
    EXPECT_EQ(pixel(28, 32), kRed);
}

TEST_F(CutscenePlayer, AFlashAnimationObjectShowsItsCutSceneWhereTheObjectIs) {
    run("AnimationWrapperNative.loadFromAppData('hero', 'hero.anim.json')\n"
        "AnimationWrapperNative.start('hero', 'walk', 'repeat')\n");
    GamePhysics& physics = m_game->getGameLua()->getPhysics();
    ASSERT_NE(physics.createBox("hero", "", 3, 0, 1, 1, 1, 0.5f, 0.1f, true, 0), nullptr);
    ASSERT_NE(physics.createBox("ghost", "", 1, 1, 1, 1, 1, 0.5f, 0.1f, true, 0), nullptr);
    run("setFlashAnimationEnabled('hero', true)\nsetFlashAnimationEnabled('ghost', true)\n"
        "setTopLeft(20, 0)\nsetWorldScale(1)");
    m_context->clear(0xFF000000u, true, true, false);
    run("drawGameNative()");
    m_context->present();
    // The object at 60 world pixels, 20 right of the camera: the slot's 40 more.
    EXPECT_EQ(pixel(75, 32), kRed);
    EXPECT_EQ(pixel(84, 32), kGreen);
    EXPECT_EQ(pixel(35, 32), kBlack);
    // "ghost" has no cut-scene: nothing drawn and nothing logged for it.
    EXPECT_FALSE(m_log.contains("ghost"));
}

// A flash animation's cut-scene lives as long as its object: removing the
// object closes it, and so does loading a level (which removes them all);
// a cut-scene whose object is no flash animation stays.
TEST_F(CutscenePlayer, AFlashAnimationsCutSceneClosesWithItsObject) {
    run("AnimationWrapperNative.loadFromAppData('hero', 'hero.anim.json')\n"
        "AnimationWrapperNative.loadFromAppData('villain', 'hero.anim.json')\n"
        "AnimationWrapperNative.loadFromAppData('keep', 'hero.anim.json')\n"
        "AnimationWrapperNative.start('hero', 'walk', 'repeat')\n"
        "AnimationWrapperNative.start('villain', 'walk', 'repeat')\n"
        "AnimationWrapperNative.start('keep', 'walk', 'repeat')\n");
    GamePhysics& physics = m_game->getGameLua()->getPhysics();
    for (const char* name : {"hero", "villain", "keep"})
        ASSERT_NE(physics.createBox(name, "", 3, 0, 1, 1, 1, 0.5f, 0.1f, true, 0), nullptr) << name;
    run("setFlashAnimationEnabled('hero', true)\nsetFlashAnimationEnabled('villain', true)");

    run("removeObject('hero')");
    EXPECT_EQ(physics.find("hero"), nullptr);
    EXPECT_EQ(eval("AnimationWrapperNative.isPlaying('hero')"), "false");
    EXPECT_EQ(childrenOfRoot(), (std::vector<std::string>{"villain", "keep"}));

    // A level that is not there: the old one is cleared all the same.
    run("function loadParticles() end\nloadLevel('levels/none', '')");
    EXPECT_TRUE(physics.gameObjects.empty());
    EXPECT_EQ(eval("AnimationWrapperNative.isPlaying('villain')"), "false");
    EXPECT_EQ(childrenOfRoot(), (std::vector<std::string>{"keep"}));
    EXPECT_EQ(eval("AnimationWrapperNative.isPlaying('keep')"), "true");
}

TEST_F(CutscenePlayer, CloseAndCloseAllDropTheWorld) {
    run("AnimationWrapperNative.loadFromAppData('a', 'hero.anim.json')\n"
        "AnimationWrapperNative.loadFromAppData('b', 'hero.anim.json')\n"
        "AnimationWrapperNative.loadFromAppData('b', 'hero.anim.json')\n"
        "AnimationWrapperNative.start('a', 'walk', 'repeat')\n");
    // The reload replaced b's tree.
    EXPECT_EQ(childrenOfRoot(), (std::vector<std::string>{"a", "b"}));
    run("AnimationWrapperNative.close('a')");
    EXPECT_EQ(childrenOfRoot(), (std::vector<std::string>{"b"}));
    EXPECT_EQ(eval("AnimationWrapperNative.isPlaying('a')"), "false");
    run("AnimationWrapperNative.close('b')");
    EXPECT_EQ(game::Host::getRoot(), nullptr);

    // Loading again makes a new world; closeAll drops it whole.
    run("AnimationWrapperNative.loadFromAppData('a', 'hero.anim.json')\n"
        "AnimationWrapperNative.loadFromAppData('b', 'hero.anim.json')\n"
        "AnimationWrapperNative.start('a', 'walk', 'repeat')\n"
        "AnimationWrapperNative.start('b', 'walk', 'repeat')\n");
    EXPECT_EQ(eval("AnimationWrapperNative.isPlaying('b')"), "true");
    run("AnimationWrapperNative.closeAll()");
    EXPECT_EQ(game::Host::getRoot(), nullptr);
    EXPECT_EQ(eval("AnimationWrapperNative.isPlaying('a')"), "false");
    run("AnimationWrapperNative.start('a', 'walk', 'once')\nAnimationWrapperNative.update(0.1)");
    EXPECT_TRUE(m_log.contains("AnimationWrapper::play( a, walk ) - No cutscenes loaded."));
}

TEST_F(CutscenePlayer, ABadCutsceneIsLoggedAndRefusedAndTheGameGoesOn) {
    const std::vector<uint8_t> otherKey(32, 0x5a);
    struct Case {
        const char* what;
        const char* animation;
        const char* skins;
        bool wrongKey;
    };
    const Case cases[] = {
        {"bad key", heroAnimation, heroSkins, true},
        {"bad JSON", R"({"name": "scene", "comps": [)", heroSkins, false},
        {"not an object", "[1, 2, 3]", heroSkins, false},
        {"component type not a string", R"({"name": "scene", "comps": [{"type": 5}]})", heroSkins, false},
        {"placement not numbers", R"({"name": "scene", "children": [{"name": "x", "tm": ["a", "b"]}]})", heroSkins,
         false},
        {"unknown component", R"({"name": "scene", "children": [{"name": "x", "comps": [{"type": "game::Nope"}]}]})",
         heroSkins, false},
        {"skins of the wrong kind", heroAnimation, R"({"default": {"body": {"body": {"x": "forty"}}}})", false},
        {"bad skins JSON", heroAnimation, "{", false},
    };
    // A good cut-scene under the same tag stays as it was.
    run("AnimationWrapperNative.loadFromAppData('hero', 'hero.anim.json')\n"
        "AnimationWrapperNative.start('hero', 'walk', 'repeat')\n");
    int index = 0;
    for (const Case& c : cases) {
        const std::string file = "bad" + std::to_string(index++) + ".anim.json";
        addCutscene(file, c.animation, c.skins, c.wrongKey ? otherKey : getDataFileKey());
        run("AnimationWrapperNative.loadFromAppData('hero', '" + file + "')\n"
            "AnimationWrapperNative.loadFromAppData('fresh', '" + file + "')\n");
        EXPECT_TRUE(m_log.contains("AnimationWrapper::loadFromAppData( hero, " + file + " ) - Cutscene not loaded"))
            << c.what;
        EXPECT_EQ(childrenOfRoot(), (std::vector<std::string>{"hero"})) << c.what;
    }
    for (const char* name : {"missing.anim.json", "../outside.anim.json", "a.json"}) {
        run(std::string("AnimationWrapperNative.loadFromAppData('fresh', '") + name + "')");
        EXPECT_TRUE(m_log.contains(std::string("AnimationWrapper::loadFromAppData( fresh, ") + name + " )")) << name;
    }
    EXPECT_EQ(childrenOfRoot(), (std::vector<std::string>{"hero"}));
    m_game->update(1.0f / 60, m_context.get());
    drawFrame("hero");
    EXPECT_EQ(pixel(35, 32), kRed);
}

TEST_F(CutscenePlayer, TheBundleLoaderReadsTheGamesDataFolder) {
    const std::vector<uint8_t> anim = DataPack::dataFile("x", heroAnimation, getDataFileKey());
    const std::vector<uint8_t> skins = DataPack::dataFile("x", heroSkins, getDataFileKey());
    m_folders.addBundleFile("data/cut/hero.anim.json", std::string(anim.begin(), anim.end()));
    m_folders.addBundleFile("data/cut/hero.skins.json", std::string(skins.begin(), skins.end()));
    run("AnimationWrapperNative.loadFromBundle('hero', 'cut/hero.anim.json')\n"
        "AnimationWrapperNative.loadFromBundle('evil', '../../appdata/hero.anim.json')\n"
        "AnimationWrapperNative.start('hero', 'walk', 'repeat')\n");
    EXPECT_EQ(childrenOfRoot(), (std::vector<std::string>{"hero"}));
    drawFrame("hero");
    EXPECT_EQ(pixel(44, 32), kGreen);
}

TEST(CutsceneComponents, TheGameRegistersItsThreeComponentsUnderTheirClassNames) {
    const game::ComponentFactory& factory = game::Host::getComponentFactory();
    for (const char* name : {"game::CallbackComponent", "game::AnimationIDComponent", "game::SpriteComponentCustom"}) {
        lang::Ptr<game::Component> made = factory.create(name);
        ASSERT_TRUE(made) << name;
        EXPECT_STREQ(made->getTypeName(), name);
    }
}

}  // namespace
