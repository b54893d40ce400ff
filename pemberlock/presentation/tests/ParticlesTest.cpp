// The particle system against hand-written particle scripts: limits, the
// systems cache, the three emitters, updating (lifetime, ground line,
// gravity, scale, lifetime animation) and the script object "particles".
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/lua/LuaException.h"
#include "pemberlock/presentation/tests/ParticlesFixture.h"
#include "testing/LogCapture.h"

namespace particletest {
namespace {

// dust: a still box emitter living one second; spin: a circle emitter.
constexpr const char* kSystems = R"(
particleTable = { particles = {
  dust = { sprites = { 'A' }, lifeTime = 1, minScaleBegin = 1, maxScaleBegin = 1, minScaleEnd = 1, maxScaleEnd = 1,
           randomizeBirthPosition = false, emitter_box = { } },
  fall = { sprites = { 'A' }, lifeTime = 10, minScaleBegin = 1, maxScaleBegin = 1, minScaleEnd = 3, maxScaleEnd = 3,
           gravityY = 10, randomizeBirthPosition = false,
           emitter_box = { minVelX = 2, maxVelX = 2, minVelY = 0, maxVelY = 0 } },
  ring = { sprites = { 'A' }, lifeTime = 1, randomizeBirthPosition = false,
           emitter_circle = { minVel = 10, maxVel = 10 } },
  anim = { sprites = { 'A', 'B', 'C' }, animation = 'lifeTime', animationLoop = 2, lifeTime = 6,
           randomizeBirthPosition = false, emitter_box = { } },
  bat = { sprites = { 'A' }, lifeTime = 2, randomizeBirthPosition = false,
          emitter_bat = { targetX = 0.5, targetY = 0.25 } },
  aimed = { sprites = { 'A' }, lifeTime = 2, randomizeBirthPosition = false, emitter_box = { minVelX = 99, maxVelX = 99 },
            particle_target = { targetX = 100, targetY = -40, killEarlyPercent = 0.5 } },
  bare = { lifeTime = 1, emitter_box = { } },
} }
)";

// The default limits are soft 40, factor 0.5 and hard 125. With 30 present, 20 more would pass 40,
// so half of them, 10, are added. With 120 present the halved 10 would still pass 125, so only 5
// fit. At 125 nothing fits, and ignoreLimits adds all 20 in either case.
TEST_F(ParticlesTest, BurstsAreCutByTheSoftAndHardLimits) {
    run(kSystems);
    struct Case {
        int present;
        bool ignoreLimits;
        size_t added;
    } cases[] = {{0, false, 20}, {30, false, 10}, {120, false, 5}, {125, false, 0}, {125, true, 20}, {30, true, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.present << " present, ignoreLimits " << c.ignoreLimits);
        particles->clear();
        // Ignores the limits so that exactly the wanted number is present before the burst under
        // test.
        particles->addParticles("dust", float(c.present), 0, -10, 0, 0, 0, true, false);
        particles->addParticles("dust", 20, 0, -10, 0, 0, 0, c.ignoreLimits, false);
        EXPECT_EQ(count(Particles::IN_GAME), size_t(c.present) + c.added);
    }
    // Each list counts on its own: the menu list is still empty.
    particles->addParticles("dust", 20, 0, -10, 0, 0, 0, false, true);
    // The in-game list holds 50 at this point; if the lists shared one count, this burst would be
    // halved to 10.
    EXPECT_EQ(count(Particles::MENU), 20u);
}

TEST_F(ParticlesTest, NoBurstGrowsAListPastItsBound) {
    run(kSystems);
    testing_support::LogCapture log;
    // Limits ignored, or set beyond any use: the list stops at its bound.
    run("_G.particles.addParticles('dust', 5e6, 0, -10, 0, 0, 0, true, false)");
    // Even with the limits ignored, MAX_PER_LIST (4096) holds, and the cut is logged. An infinite
    // count, 1/0 in Lua, must end at the same bound.
    EXPECT_EQ(count(Particles::IN_GAME), Particles::MAX_PER_LIST);
    EXPECT_TRUE(log.contains("was cut to 4096"));
    run("_G.particles.addParticles('dust', 1/0, 0, -10, 0, 0, 0, true, false)");
    EXPECT_EQ(count(Particles::IN_GAME), Particles::MAX_PER_LIST);
    // Lifts both limits far above the bound, so that in the next burst, which does respect them,
    // only MAX_PER_LIST is left to stop an infinite count.
    run("_G.particles.setHardLimit(1e9); _G.particles.setSoftLimit(1e9, 1)");
    run("_G.particles.addParticles('dust', 1/0, 0, -10, 0, 0, 0, false, true)");
    EXPECT_EQ(count(Particles::MENU), Particles::MAX_PER_LIST);
    // A list with room left takes what fits.
    particles->clear();
    particles->addParticles("dust", float(Particles::MAX_PER_LIST - 3), 0, -10, 0, 0, 0, true, false);
    particles->addParticles("dust", 20, 0, -10, 0, 0, 0, true, false);
    // 4093 are present, so 3 of the 20 fit; the burst is cut, not refused.
    EXPECT_EQ(count(Particles::IN_GAME), Particles::MAX_PER_LIST);
}

TEST_F(ParticlesTest, TheScriptObjectSetsLimitsAsWholeNumbers) {
    run(kSystems);
    EXPECT_EQ(particles->getSoftLimit(), 40);
    EXPECT_EQ(particles->getSoftFactor(), 0.5f);
    EXPECT_EQ(particles->getHardLimit(), 125);
    // Limits lose their fraction, 10.9 to 10 and 12.7 to 12, while the factor stays a float.
    run("_G.particles.setSoftLimit(10.9, 0.25); _G.particles.setHardLimit(12.7)");
    EXPECT_EQ(particles->getSoftLimit(), 10);
    EXPECT_EQ(particles->getSoftFactor(), 0.25f);
    EXPECT_EQ(particles->getHardLimit(), 12);
    // 8 + 4 > 10: a quarter of 4 is 1.
    run("_G.particles.addParticles('dust', 8, 0, -5, 0, 0, 0, true, false)");
    run("_G.particles.addParticles('dust', 4, 0, -5, 0, 0, 0, false, false)");
    // 8 + 1 = 9 also stays under the hard limit of 12, so only the soft limit has cut here.
    EXPECT_EQ(count(Particles::IN_GAME), 9u);
    run("_G.particles.setHardLimit(0/0)");  // NaN: no undefined conversion
    EXPECT_EQ(particles->getHardLimit(), 0);
}

TEST_F(ParticlesTest, AFractionalCountMakesOneMore) {
    run(kSystems);
    particles->addParticles("dust", 2.5f, 0, -10, 0, 0, 0, true, false);
    // Creation goes on while the count is above the number made, so 2.5 gives a third particle.
    // NaN and negative counts below give none.
    EXPECT_EQ(count(Particles::IN_GAME), 3u);
    particles->addParticles("dust", std::nanf(""), 0, -10, 0, 0, 0, true, false);
    particles->addParticles("dust", -4, 0, -10, 0, 0, 0, true, false);
    EXPECT_EQ(count(Particles::IN_GAME), 3u);
}

TEST_F(ParticlesTest, ASystemIsReadOnceUnlessItAsksToBeReloaded) {
    run(kSystems);
    particles->addParticles("dust", 1, 0, -10, 0, 0, 0, true, false);
    run("particleTable.particles.dust.lifeTime = 5");
    particles->addParticles("dust", 1, 0, -10, 0, 0, 0, true, false);
    // The changed script value is not seen: the second burst used the record stored by the first.
    EXPECT_EQ(particles->getList(Particles::IN_GAME)[1].lifeTime, 1.0f);
    // The stored record was read before this flag existed, yet the next burst obeys it, so the
    // flag is looked up in the script table per burst and not in the record.
    run("particleTable.particles.dust.alwaysLoad = true");
    particles->addParticles("dust", 1, 0, -10, 0, 0, 0, true, false);
    // The lifetime is copied into a particle at birth, so the re-read gives 5 to this one and
    // leaves 1 in the two older ones.
    EXPECT_EQ(particles->getList(Particles::IN_GAME)[2].lifeTime, 5.0f);
    ASSERT_NE(particles->findSystem("dust"), nullptr);
    EXPECT_EQ(particles->findSystem("dust")->lifeTime, 5.0f);
    // The re-read record is the one the older particles use: they keep updating.
    particles->update(0.5f, false);
    EXPECT_EQ(count(Particles::IN_GAME), 3u);
}

TEST_F(ParticlesTest, MissingTablesRaiseTheBindingsError) {
    // No script has run yet, so particleTable itself is missing.
    EXPECT_THROW(particles->addParticles("dust", 1, 0, 0, 0, 0, 0, true, false), lua::LuaException);
    run("particleTable = { particles = { odd = 3, none = { lifeTime = 1 } } }");
    try {
        particles->addParticles("odd", 1, 0, 0, 0, 0, 0, true, false);
        FAIL() << "no error";
    } catch (const lua::LuaException& e) {
        EXPECT_NE(std::string(e.what()).find("Tried to get a Lua table from index 'odd', but type was NUMBER"),
                  std::string::npos)
            << e.what();
    }
    // This system has a lifetime but no emitter table. Missing sprites alone are accepted, as the
    // bare system in the test of degenerate systems shows.
    EXPECT_THROW(particles->addParticles("none", 1, 0, 0, 0, 0, 0, true, false), lua::LuaException);
    // A system that cannot be read must leave no particle behind.
    EXPECT_EQ(count(Particles::IN_GAME), 0u);
    // A burst the limits cut to nothing reads no table.
    particles->setHardLimit(0);
    // The limit cuts 3 to 0 before the system is looked up, so the unknown name goes unnoticed.
    EXPECT_NO_THROW(particles->addParticles("missing", 3, 0, 0, 0, 0, 0, false, false));
}

TEST_F(ParticlesTest, ACircleEmitterWithoutAnglesSpreadsOverTheWholeCircle) {
    run(kSystems);
    particles->addParticles("ring", 400, 0, -10, 0, 0, 0, true, false);
    const ParticleSystemData* ring = particles->findSystem("ring");
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->emitter, ParticleSystemData::CIRCLE);
    // The script gives no angles; 0 to 360 degrees are the defaults.
    EXPECT_EQ(ring->minAngleEmitter, 0.0f);
    EXPECT_EQ(ring->maxAngleEmitter, 360.0f);
    bool quadrant[4] = {};
    for (const ParticleData& p : particles->getList(Particles::IN_GAME)) {
        EXPECT_NEAR(std::hypot(p.vx, p.vy), 10.0f, 1e-3f);
        // Rotations are in radians and lie in [0, 2 pi), although emitter angles are given in
        // degrees.
        EXPECT_GE(p.rotation, 0.0f);
        EXPECT_LT(p.rotation, 2.0f * std::numbers::pi_v<float>);
        // The index adds 1 for a negative vx and 2 for a negative vy, so each quadrant has its own
        // slot. The fixture's fixed random seed makes the spread repeatable.
        quadrant[(p.vx >= 0 ? 0 : 1) + (p.vy >= 0 ? 0 : 2)] = true;
    }
    for (bool q : quadrant) EXPECT_TRUE(q);
}

TEST_F(ParticlesTest, BatsAndTargetsFlyToTheirTarget) {
    run(kSystems);
    // The bat's target is a fraction of the screen; without a context it is the origin.
    particles->addParticles("bat", 1, 10, -20, 0, 0, 0, true, false);
    const ParticleData& bat = particles->getList(Particles::IN_GAME)[0];
    // The velocity is the way to the target divided by the lifetime of 2, which gives (-5, 10):
    // the bat arrives at the origin just as its life ends.
    EXPECT_FLOAT_EQ(bat.vx, (0.0f - 10.0f) / 2.0f);
    EXPECT_FLOAT_EQ(bat.vy, (0.0f + 20.0f) / 2.0f);
    EXPECT_EQ(bat.rotation, 0.0f);
    // A target replaces the emitter's velocity, scaled by killEarlyPercent.
    particles->addParticles("aimed", 1, 20, -20, 0, 0, 0, true, false);
    const ParticleData& aimed = particles->getList(Particles::IN_GAME)[1];
    // 0.5 x 80 / 2 = 20, and for y 0.5 x -20 / 2 = -5. None of the emitter's 99 is left, and over
    // its 2 seconds the particle covers half the way.
    EXPECT_FLOAT_EQ(aimed.vx, 0.5f * (100.0f - 20.0f) / 2.0f);
    EXPECT_FLOAT_EQ(aimed.vy, 0.5f * (-40.0f + 20.0f) / 2.0f);
}

TEST_F(ParticlesTest, BirthPositionsFillTheTurnedArea) {
    // Leaves out randomizeBirthPosition, which the other systems set to false, so the default
    // spreads the births over the area.
    run(R"(particleTable = { particles = { area = { sprites = { 'A' }, lifeTime = 1, emitter_box = { } } } })");
    // A 40 by 0 line turned by 90 degrees: the particles lie on x = 100, y in -120..-80.
    particles->addParticles("area", 200, 100, -100, 40, 0, std::numbers::pi_v<float> / 2, true, false);
    // Both start values lie outside the expected range on the far side, so the first particle
    // replaces them.
    float low = 1000, high = -1000;
    for (const ParticleData& p : particles->getList(Particles::IN_GAME)) {
        EXPECT_NEAR(p.x, 100.0f, 1e-3f);
        low = std::min(low, p.y);
        high = std::max(high, p.y);
    }
    EXPECT_GE(low, -120.001f);
    EXPECT_LE(high, -79.999f);
    // Staying inside the line is not enough: births bunched around its middle would pass the
    // bounds above, so both outer stretches of 5 pixels must be reached too.
    EXPECT_LT(low, -115.0f);
    EXPECT_GT(high, -85.0f);
}

TEST_F(ParticlesTest, UpdatingMovesScalesAndAgesParticles) {
    run(kSystems);
    // y grows downwards and the ground line is y = 0, so -1000 keeps the particle clear of
    // removal.
    particles->addParticles("fall", 1, 0, -1000, 0, 0, 0, true, false);
    particles->update(0.5f, false);
    const ParticleData& p = particles->getList(Particles::IN_GAME)[0];
    EXPECT_FLOAT_EQ(p.vy, 5.0f);  // gravity first, then the move
    EXPECT_FLOAT_EQ(p.y, -1000.0f + 2.5f);
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    // The scale runs from 1 to 3 over 10 seconds. It uses the age after this step, 0.5 / 10 =
    // 0.05, and gives 1.1; with the age before the step it would still be 1.
    EXPECT_FLOAT_EQ(p.scale, 1.0f + 2.0f * 0.05f);
    EXPECT_FLOAT_EQ(p.age, 0.5f);
}

TEST_F(ParticlesTest, GameParticlesBelowTheGroundGoAndMenuParticlesStay) {
    run(kSystems);
    // They start 1 px above the line and fall 20 px per second.
    run("particleTable.particles.dust.emitter_box = { minVelY = 20, maxVelY = 20 }");
    // The velocity had to be changed before this first burst, since the system is stored once it
    // has been read.
    particles->addParticles("dust", 1, 0, -1, 0, 0, 0, true, false);
    particles->addParticles("dust", 1, 0, -1, 0, 0, 0, true, true);
    particles->addLevelParticles("dust", 1, 0, -1, 0, 0, 0, true);
    // The flag picks the list, false for in-game and true for menu; the level list has its own
    // update.
    particles->update(0.1f, false);
    particles->update(0.1f, true);
    particles->updateLevel(0.1f);
    // Now at y = 1: below the line, well within the lifetime.
    EXPECT_EQ(count(Particles::IN_GAME), 1u);
    // The first step took the particles from y = -1 to y = 1 without removing them, because the
    // ground check looks at the position before the move. They go in this second step.
    particles->update(0.1f, false);
    particles->update(0.1f, true);
    particles->updateLevel(0.1f);
    EXPECT_EQ(count(Particles::IN_GAME), 0u);
    EXPECT_EQ(count(Particles::LEVEL), 0u);
    EXPECT_EQ(count(Particles::MENU), 1u);
    // The lifetime still ends menu particles.
    particles->update(0.9f, true);
    EXPECT_EQ(count(Particles::MENU), 0u);
}

TEST_F(ParticlesTest, RemovalKeepsTheOrderOfTheRest) {
    run(kSystems);
    // The birth x numbers the particles, and they have no velocity, so x still tells them apart
    // after the update.
    for (float x : {1.0f, 2.0f, 3.0f, 4.0f}) particles->addParticles("dust", 1, x, -1, 0, 0, 0, true, false);
    // Without alwaysLoad the stored record would give the fifth particle a lifetime of 1 second,
    // and nothing would be removed.
    run("particleTable.particles.dust.alwaysLoad = true; particleTable.particles.dust.lifeTime = 0.05");
    particles->addParticles("dust", 1, 9, -1, 0, 0, 0, true, false);
    particles->update(0.5f, false);  // the old ones live one second, the re-read ones 0.05
    const auto& list = particles->getList(Particles::IN_GAME);
    ASSERT_EQ(list.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(list[i].x, float(i + 1));
}

TEST_F(ParticlesTest, LifetimeAnimationRunsThroughTheSpritesAnimationLoopTimes) {
    run(kSystems);
    // The sheet is added before the burst so that the names resolve to sprites; otherwise they
    // would be recorded as missing.
    addSprites({"A", "B", "C"});
    particles->addParticles("anim", 1, 0, -100, 0, 0, 0, true, false);
    std::string shown = particles->getList(Particles::IN_GAME)[0].spriteName;
    for (int step = 0; step < 6; ++step) {
        // 3 sprites x 2 loops over 6 seconds make frames of one second. Steps of 0.999 land just
        // inside each: age 0.999 is frame 1, sprite A, 1.998 is frame 2, sprite B, and 3.996 is
        // frame 4, A again. The last age, 5.994, is still below the lifetime.
        particles->update(0.999f, false);
        const ParticleData& p = particles->getList(Particles::IN_GAME)[0];
        shown += p.spriteName;
        ASSERT_TRUE(p.sprite);
        EXPECT_EQ(p.sprite->getName(), p.spriteName);
        EXPECT_EQ(p.animationFrame, step + 1);
    }
    // The first A is the sprite shown at birth; the six after it come from the updates.
    EXPECT_EQ(shown, "AABCABC");
}

TEST_F(ParticlesTest, DegenerateSystemsShowNothingAndStayFinite) {
    run(R"(particleTable = { particles = {
      bare = { lifeTime = 1, animation = 'lifeTime', emitter_box = { } },
      instant = { sprites = { 'A' }, lifeTime = 0, animation = 'lifeTime', emitter_bat = { targetX = 1 } },
      noloop = { sprites = { 'A', 'B' }, lifeTime = 1, animation = 'lifeTime', animationLoop = -3, emitter_box = { } },
    } })");
    addSprites({"A", "B"});
    particles->addParticles("bare", 3, 0, -10, 0, 0, 0, true, false);
    // A plain division by the lifetime would give 0 / 0 for vx and 10 / 0 for vy here, which is
    // what the finite checks below look for.
    particles->addParticles("instant", 1, 0, -10, 0, 0, 0, true, false);
    particles->addParticles("noloop", 1, 0, -10, 0, 0, 0, true, false);
    // A step of zero length still runs the scale and animation code, with ages of 0.
    particles->update(0.0f, false);
    for (const ParticleData& p : particles->getList(Particles::IN_GAME)) {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.vx) && std::isfinite(p.vy));
        EXPECT_TRUE(std::isfinite(p.scale));
    }
    // The first particle belongs to bare, which has no sprite list: its name stays empty and
    // nothing is looked up.
    EXPECT_FALSE(particles->getList(Particles::IN_GAME)[0].sprite);
    EXPECT_TRUE(particles->getList(Particles::IN_GAME)[0].spriteName.empty());
    particles->update(0.5f, false);
    // 3 + 1 + 1 were added. The others have lived half of their 1 second.
    EXPECT_EQ(count(Particles::IN_GAME), 4u);  // the lifeTime 0 particle went
}

TEST_F(ParticlesTest, SpritesNotFoundAreRecordedAndTheParticlesStillLive) {
    run(kSystems);
    particles->addParticles("dust", 2, 0, -10, 0, 0, 0, true, false);
    EXPECT_EQ(count(Particles::IN_GAME), 2u);
    // Two particles missed the same sprite, and the name is recorded once.
    EXPECT_EQ(particles->getMissingSprites().count("A"), 1u);
    // A second system keeps its own record: freeing one leaves the other intact.
    {
        // Shares the interpreter and the resources but has its own owner. At the end of the block
        // the second system is destroyed before that owner, which it points to.
        TestOwner other(state.get());
        Particles second(state.get(), &other, resources.get());
        EXPECT_TRUE(second.getMissingSprites().empty());
    }
    EXPECT_EQ(particles->getMissingSprites().count("A"), 1u);
}

TEST_F(ParticlesTest, ClearEmptiesTheNamedListOnly) {
    run(kSystems);
    // Gives each list a different size (2, 3 and 4), so a clear that hits the wrong list shows up
    // in the counts.
    auto fill = [&] {
        particles->addParticles("dust", 2, 0, -10, 0, 0, 0, true, false);
        particles->addParticles("dust", 3, 0, -10, 0, 0, 0, true, true);
        particles->addLevelParticles("dust", 4, 0, -10, 0, 0, 0, true);
    };
    struct Case {
        const char* name;
        size_t inGame, menu, level;
    } cases[] = {{"level", 2, 3, 0}, {"menu", 2, 0, 4}, {"ingame", 0, 3, 4}, {"Level", 2, 3, 4}, {"", 2, 3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a name all three lists are emptied, which gives each case the same start.
        particles->clear();
        fill();
        // Names must match exactly: "Level" and the empty string fit no list and leave everything
        // in place.
        run(std::string("_G.particles.clear('") + c.name + "')");
        EXPECT_EQ(count(Particles::IN_GAME), c.inGame);
        EXPECT_EQ(count(Particles::MENU), c.menu);
        EXPECT_EQ(count(Particles::LEVEL), c.level);
    }
    particles->setSoftLimit(3, 0.1f);
    particles->clear();
    EXPECT_EQ(count(Particles::IN_GAME) + count(Particles::MENU) + count(Particles::LEVEL), 0u);
    EXPECT_EQ(particles->getSoftLimit(), 3);  // the limits stay
}

TEST_F(ParticlesTest, ALevelBurstTakesOneLayer) {
    run(kSystems);
    bool seen[3] = {};
    for (int burst = 0; burst < 40; ++burst) {
        // Emptied before each burst, so the list holds the particles of one burst only and its
        // first layer can stand for all.
        particles->clear("level");
        run("_G.particles.addLevelParticles('dust', 5, 0, -10, 0, 0, 0, false)");
        const auto& list = particles->getList(Particles::LEVEL);
        ASSERT_EQ(list.size(), 5u);
        for (const ParticleData& p : list) EXPECT_EQ(p.layer, list[0].layer);
        // An assertion and not an expectation: the layer is used as an index into seen on the next
        // line, and the loop must stop before a value outside the array.
        ASSERT_TRUE(list[0].layer == 1 || list[0].layer == 2);
        seen[list[0].layer] = true;
    }
    EXPECT_TRUE(seen[1] && seen[2]);
}

TEST_F(ParticlesTest, TheRotationOffsetIsAddedAndReduced) {
    run(kSystems);
    particles->addParticlesRotated("dust", 1, 0, -10, 0, 0, 0, true, false, -std::numbers::pi_v<float> / 2);
    // The dust particle starts unturned, so the offset alone gives -pi / 2, which is brought into
    // [0, 2 pi) as 3 pi / 2.
    EXPECT_NEAR(particles->getList(Particles::IN_GAME)[0].rotation, 1.5f * std::numbers::pi_v<float>, 1e-5f);
}

}  // namespace
}  // namespace particletest
