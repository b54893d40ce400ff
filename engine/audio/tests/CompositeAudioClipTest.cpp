/*
 * Checks that clips joined into one read as a single run of bytes. Raw clips filled with one
 * letter show each member's share in the output, and counts() records what each read returns. The
 * size is the members' sum, or -1 when a member's own is unknown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AudioFixtures.h"
#include "engine/audio/CompositeAudioClip.h"

namespace {

lang::Ptr<audio::AudioClip> raw(int size, char fill) {
    std::string bytes(size_t(size), fill);
    return lang::Ptr<audio::AudioClip>(new audio::AudioClip(bytes.data(), size, audio::AudioConfiguration(1, 8, 8000)));
}

// The closing 0 is recorded too, so expected lists end with it. The limit of ten reads stops a
// clip that never ends.
std::vector<int> counts(audio::AudioClip& clip, int block) {
    audio::AudioClipCursor cursor;
    std::vector<int> out;
    std::string buffer(size_t(block), '\0');
    for (int i = 0; i < 10; ++i) {
        const int n = clip.read(buffer.data(), block, cursor);
        out.push_back(n);
        if (n == 0) break;
    }
    return out;
}

}  // namespace

TEST(CompositeAudioClip, ReadsAcrossMembers) {
    audio::CompositeAudioClip clip({raw(1000, 'a'), raw(1000, 'b')});
    EXPECT_EQ(counts(clip, 500), (std::vector<int>{500, 500, 500, 500, 0}));
    // The second read takes 400 bytes of a and 200 of b; three full reads leave 200 for the
    // fourth.
    EXPECT_EQ(counts(clip, 600), (std::vector<int>{600, 600, 600, 200, 0}));
    EXPECT_EQ(audio_fixtures::readAll(clip, 700), std::string(1000, 'a') + std::string(1000, 'b'));
    EXPECT_EQ(clip.getDataSize(), 2000);
    EXPECT_EQ(clip.getChannels(), 1);
    EXPECT_EQ(clip.getBitsPerSample(), 8);
    EXPECT_EQ(clip.getSamplesPerSecond(), 8000);
}

TEST(CompositeAudioClip, SizeIsUnknownWhenAMemberIs) {
    const std::string ogg = audio_fixtures::makeOgg(1, 8000, 0.3, 440, 0.3);
    audio::CompositeAudioClip clip({raw(100, 'a'), audio_fixtures::clipOf(ogg, 17), raw(100, 'b')});
    EXPECT_EQ(clip.getDataSize(), -1);
    const std::string decoded = audio_fixtures::readAll(*audio_fixtures::clipOf(ogg, 17));
    EXPECT_EQ(audio_fixtures::readAll(clip, 999), std::string(100, 'a') + decoded + std::string(100, 'b'));
}

TEST(CompositeAudioClip, AnEmptyCompositeReadsNothing) {
    audio::CompositeAudioClip clip({});
    EXPECT_EQ(counts(clip, 100), (std::vector<int>{0}));
    EXPECT_EQ(clip.getDataSize(), 0);
    EXPECT_EQ(clip.getChannels(), 0);
}
