/*
 * Drives ChannelTesselAudioEngine over a real game::Resources and checks that loading, playing and
 * unloading by name show up in that manager. The fixture writes one sound under a temporary bundle
 * root, and the tests look clips up in resources by the name given to loadSound. Two tests call
 * startOutput first; the failure test leaves it out on purpose. With an output running, playSound
 * answers -1 for a name that has no clip, while a loaded clip without an output makes it throw.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cloud/channel/ChannelTesselAudioEngine.h"
#include "engine/audio/AudioOutput.h"
#include "engine/game/Resources.h"
#include "engine/io/AppFolders.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Ptr.h"
#include "testing/TempDir.h"
#include "testing/WavWriter.h"

namespace {

const std::string SOUNDS = "halverndata/audio/sfx/channel/";

// A bundle with a short sound under the channel's sound folder, and the
// game's resource manager over it, with a real (null-backend) output.
struct ChannelTesselAudioEngineTest : ::testing::Test {
    testing_support::TempDir dir;
    std::string savedRoot = io::getBundleRoot();
    lang::Ptr<game::Resources> resources = new game::Resources(nullptr);
    // The engine is built from resources, so resources has to stay declared above it: members are
    // initialised in order of declaration.
    lang::Ptr<channel::ChannelTesselAudioEngine> engine = new channel::ChannelTesselAudioEngine(resources.get());

    void SetUp() override {
        io::setBundleRoot(dir.path() + "/");
        std::filesystem::create_directories(dir.path() + "/" + SOUNDS);
        // The content is WAV data although the name ends in .mp3, and the tests rely on it loading
        // all the same.
        std::ofstream(dir.path() + "/" + SOUNDS + "channel_swipe.mp3", std::ios::binary)
            << testing_support::makeWav(1, 16000, 16, testing_support::sinePcm16(1, 16000, 440, 0.5, 0.5));
    }
    void TearDown() override {
        // The engine goes before the manager it was built on, and the saved root is put back for
        // later tests in the same process.
        engine = nullptr;
        resources = nullptr;
        io::setBundleRoot(savedRoot);
    }
    void startOutput() {
        resources->createAudioOutput(audio::AudioConfiguration(1, 16, 16000));
        // A failed assertion here leaves only this helper; the calling test carries on.
        ASSERT_TRUE(resources->startAudioOutput());
    }
};

TEST_F(ChannelTesselAudioEngineTest, ALoadedSoundPlaysUntilItIsUnloaded) {
    startOutput();
    engine->loadSound(SOUNDS + "channel_swipe.mp3", "channel_swipe");
    ASSERT_NE(resources->findAudioClip("channel_swipe"), nullptr);
    const int32_t instance = engine->playSound("channel_swipe");
    EXPECT_GE(instance, 0);
    EXPECT_TRUE(resources->isAudioPlaying(instance));

    engine->unloadSound("channel_swipe");
    EXPECT_EQ(resources->findAudioClip("channel_swipe"), nullptr);
    EXPECT_FALSE(resources->isAudioPlaying(instance));  // stopped with its clip
    EXPECT_EQ(engine->playSound("channel_swipe"), -1);
}

TEST_F(ChannelTesselAudioEngineTest, UnknownNamesPlayNothingAndUnloadQuietly) {
    startOutput();
    EXPECT_EQ(engine->playSound("marbo_transition"), -1);
    EXPECT_NO_THROW(engine->unloadSound("marbo_transition"));
    EXPECT_FALSE(resources->isAudioPlaying("marbo_transition"));
}

TEST_F(ChannelTesselAudioEngineTest, TheResourceManagersFailuresReachTheCaller) {
    // No output yet: playing raises the resource manager's own error.
    engine->loadSound(SOUNDS + "channel_swipe.mp3", "channel_swipe");
    try {
        engine->playSound("channel_swipe");
        FAIL() << "played without an output";
    } catch (const lang::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Trying to play audio clip but no audio output has been created"),
                  std::string::npos);
    }
    // A missing file fails the load and leaves no clip behind.
    EXPECT_ANY_THROW(engine->loadSound(SOUNDS + "channel_toggle_button.mp3", "channel_toggle_button"));
    EXPECT_EQ(resources->findAudioClip("channel_toggle_button"), nullptr);
}

}  // namespace
