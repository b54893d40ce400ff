// The particle system inside the game: the scripts' "particles" object, the
// drawing glue (in-game, level layers, menu in advance), clearParticles and
// the game update's own menu drawing, seen on a recording context.
#include <gtest/gtest.h>

#include <memory>

#include "engine/game/SpriteSheet.h"
#include "engine/gr/Image.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/tests/GameTestSupport.h"
#include "pemberlock/physics/GamePhysics.h"
#include "pemberlock/physics/PhysicsHost.h"
#include "pemberlock/presentation/Particles.h"
#include "testing/LogCapture.h"

namespace {

class ParticleGlue : public ::testing::Test {
protected:
    void SetUp() override {
        folders.addStartScripts("function applyForcesAtPhysicsStep() end\n"
                                "function updatePhysicsStep(dt) end\n"
                                "function clearLuaForceFunctions() end\n"
                                "function updateObjectProperties() end\n"
                                "function removeBlocks() end\n");
        game = std::make_unique<gametest::Game>();
        lang::Ptr<gr::Image> image(game->context().createImage(8, 8, 0, img::SurfaceFormat::A8B8G8R8, 0));
        lang::Ptr<game::SpriteSheet> sheet(new game::SpriteSheet(image));
        sheet->addSprite("DOT", 0, 0, 4, 4, 2, 2);
        game->lua().getResources()->addSpriteSheet("dots", sheet);
        game->run("particleTable = { particles = { dot = { sprites = { 'DOT' }, lifeTime = 10,\n"
                  "  minScaleBegin = 1, maxScaleBegin = 1, minScaleEnd = 1, maxScaleEnd = 1,\n"
                  "  randomizeBirthPosition = false, emitter_box = { } } } }\n"
                  "g_menu_particle_scale = 1");
        game->context().clearRecords();
    }
    Particles& particles() { return *game->lua().getParticles(); }
    size_t draws() const { return game->context().ops("draw").size(); }
    void frame() { game->app().update(1.0f / 30, &game->context()); }

    gametest::GameFolders folders;
    std::unique_ptr<gametest::Game> game;
};

TEST_F(ParticleGlue, TheScriptsBurstAndTheGameDrawsTheInGameList) {
    game->lua().setTopLeft(100, -200);
    game->lua().setWorldScale(2);
    game->run("_G.particles.addParticles('dot', 1, 110, -190, 0, 0, 0, true, false)");
    ASSERT_EQ(particles().getList(Particles::IN_GAME).size(), 1u);
    game->run("drawParticlesNative()");
    ASSERT_EQ(draws(), 1u);
    const gr::RecordingContext::Record& r = game->context().records().back();
    // Drawn at (x, y) / s less the pivot under translation -top-left / s and scale 2.
    EXPECT_EQ(r.values[0], 108.0f);
    EXPECT_EQ(r.values[1], -192.0f);
    EXPECT_EQ(r.state.x, -100.0f);
    EXPECT_EQ(r.state.y, 200.0f);
    EXPECT_EQ(r.state.scaleX, 2.0f);
    EXPECT_EQ(r.state.pivotX, 2.0f);
    // The view is given back after the list.
    EXPECT_EQ(game->context().getRenderState().scaleX, 1.0f);
}

TEST_F(ParticleGlue, LevelLayersAndClearParticles) {
    for (int i = 0; i < 20; ++i) game->run("_G.particles.addLevelParticles('dot', 1, 0, -10, 0, 0, 0, true)");
    size_t layer2 = 0;
    for (const ParticleData& p : particles().getList(Particles::LEVEL)) layer2 += p.layer == 2;
    ASSERT_GT(layer2, 0u);
    ASSERT_LT(layer2, 20u);
    game->run("drawLevelParticlesNative(2.9)");  // truncated to layer 2
    EXPECT_EQ(draws(), layer2);
    game->context().clearRecords();
    game->run("drawLevelParticlesNative(0)");
    EXPECT_EQ(draws(), 20u);
    game->run("_G.particles.addParticles('dot', 2, 0, -10, 0, 0, 0, true, true)");
    game->run("_G.particles.addParticles('dot', 2, 0, -10, 0, 0, 0, true, false)");
    game->run("clearParticles()");
    EXPECT_TRUE(particles().getList(Particles::LEVEL).empty());
    EXPECT_TRUE(particles().getList(Particles::MENU).empty());
    EXPECT_TRUE(particles().getList(Particles::IN_GAME).empty());
}

TEST_F(ParticleGlue, TheUpdateDrawsTheMenuListOnlyWhenTheScriptsDidNot) {
    // The first frame draws the driver's warm-up under its clear.
    frame();
    game->context().clearRecords();
    game->run("_G.particles.addParticles('dot', 1, 40, 30, 0, 0, 0, true, true)");
    SCOPED_TRACE("physics off");
    frame();
    EXPECT_EQ(draws(), 1u);  // physics off: the update drew it
    game->context().clearRecords();
    game->run("function update() drawMenuParticlesInAdvance() end");
    frame();
    EXPECT_EQ(draws(), 1u);  // the scripts drew it; the update did not again
    // With physics on the game lists age and the menu list is left alone.
    game->context().clearRecords();
    game->run("function update() end; setPhysicsEnabled(true)");
    game->run("_G.particles.addParticles('dot', 1, 0, -1, 0, 0, 0, true, false)");
    game->run("particleTable.particles.dot.alwaysLoad = true; particleTable.particles.dot.lifeTime = 0.01");
    game->run("_G.particles.addParticles('dot', 1, 0, -1, 0, 0, 0, true, false)");
    frame();
    EXPECT_EQ(draws(), 0u);
    EXPECT_EQ(particles().getList(Particles::IN_GAME).size(), 1u);
    EXPECT_EQ(particles().getList(Particles::MENU).size(), 1u);
}

// Portal passes burst on the in-game list; a system or a sound the game
// lacks is logged and the pass goes on.
TEST_F(ParticleGlue, PortalEffectsBurstInGameAndSurviveUnknownNames) {
    TeleporterEffects& effects = game->lua().getTeleporterEffects();
    testing_support::LogCapture log;
    effects.addParticles("dot", 110, -190, false, 0);
    effects.addParticles("dot", 110, -190, true, 1.5f);
    EXPECT_EQ(particles().getList(Particles::IN_GAME).size(), 2u);
    EXPECT_TRUE(particles().getList(Particles::MENU).empty());
    EXPECT_NO_THROW(effects.addParticles("no such system", 0, 0, false, 0));
    EXPECT_NO_THROW(effects.playAudio("no such sound", 1));
    EXPECT_TRUE(log.contains("Particles no such system not played"));
    EXPECT_EQ(particles().getList(Particles::IN_GAME).size(), 2u);
}

TEST_F(ParticleGlue, ObjectBurstsAndSoundsReachTheGame) {
    PhysicsHost* host = game->lua().getPhysics().getHost();
    ASSERT_NE(host, nullptr);
    host->addParticleBurst("dot", 110, -190);
    EXPECT_EQ(particles().getList(Particles::IN_GAME).size(), 1u);
    EXPECT_NO_THROW(host->addParticleBurst("no such system", 0, 0));
    EXPECT_NO_THROW(host->playSound("no such sound", 1));
}

}  // namespace
