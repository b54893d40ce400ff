// The rolling sounds the frame plays from the volumes its movement scan
// gathered: started looped on their track, turned up or down while they
// play, stopped at 0; names with no clip are passed over.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <string>

#include "engine/audio/AudioOutput.h"
#include "engine/audio/AudioOutputImpl.h"
#include "engine/game/Resources.h"
#include "engine/io/ByteArrayInputStream.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/PemberlockClassic.h"
#include "pemberlock/core/tests/GameTestSupport.h"
#include "pemberlock/physics/PhysicsUpdate.h"
#include "testing/WavWriter.h"

namespace {

constexpr int kRollingTrack = 2;

class RollingSound : public ::testing::Test {
protected:
    void SetUp() override {
        folders.addStartScripts();
        game = std::make_unique<gametest::Game>();
        resources = game->lua().getResources();
        output = resources->getAudioOutput();
        if (!output || !resources->startAudioOutput()) GTEST_SKIP() << "no audio output on this machine";
        const std::string wav =
            testing_support::makeWav(1, 22050, 16, testing_support::sinePcm16(1, 22050, 440, 0.5, 0.3));
        lang::Ptr<io::InputStream> in(new io::ByteArrayInputStream(wav.data(), int(wav.size())));
        clip = resources->createAudio(in, "roll", false);
        ASSERT_NE(clip, nullptr);
    }
    std::map<std::string, float>& volumes() { return game->lua().getPhysicsUpdate().rollingSoundVolumes; }
    int playing() { return output->getImpl()->getMixer().getPlayingCount(kRollingTrack); }

    gametest::GameFolders folders;
    std::unique_ptr<gametest::Game> game;
    game::Resources* resources = nullptr;
    audio::AudioOutput* output = nullptr;
    audio::AudioClip* clip = nullptr;
};

TEST_F(RollingSound, PlaysOnceFollowsTheVolumeAndStopsAtZero) {
    volumes() = {{"roll", 0.4f}, {"", 1.0f}, {"never loaded", 0.5f}};
    game->lua().playRollingSounds();
    EXPECT_TRUE(output->isPlaying(clip));
    EXPECT_EQ(playing(), 1);
    EXPECT_TRUE(volumes().empty());

    // Louder while it plays: the same instance, not a second one.
    volumes() = {{"roll", 0.9f}};
    game->lua().playRollingSounds();
    EXPECT_EQ(playing(), 1);

    volumes() = {{"roll", 0.0f}, {"never loaded", 0.0f}};
    game->lua().playRollingSounds();
    EXPECT_FALSE(output->isPlaying(clip));
    EXPECT_EQ(playing(), 0);
}

TEST_F(RollingSound, TheFrameDrivesThemAlsoWithPhysicsOff) {
    // No objects: the movement scan leaves the volumes as they are.
    volumes() = {{"roll", 0.5f}};
    game->app().update(1.0f / 60, &game->context());
    EXPECT_TRUE(output->isPlaying(clip));
    EXPECT_TRUE(volumes().empty());
    // A NaN volume is not above 0: it stops the clip.
    volumes() = {{"roll", std::numeric_limits<float>::quiet_NaN()}};
    game->app().update(1.0f / 60, &game->context());
    EXPECT_FALSE(output->isPlaying(clip));
}

}  // namespace
