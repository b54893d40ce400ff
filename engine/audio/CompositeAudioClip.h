#pragma once

#include <vector>

#include "engine/audio/AudioClip.h"

namespace audio {

// A sequence of clips played as one; the members are expected to share one PCM format. An empty
// composite reads nothing and reports zeros.
class CompositeAudioClip : public AudioClip {
public:
    explicit CompositeAudioClip(const std::vector<lang::Ptr<AudioClip>>& members);

    // Reads on across member boundaries; fewer bytes than asked only when the last member ended.
    int read(void* buffer, int bytes, AudioClipCursor& cursor) override;

    int getFormatTag() override;
    int getChannels() override;
    int getSamplesPerSecond() override;
    int getBytesPerSecond() override;
    int getBlockAlign() override;
    int getBitsPerSample() override;
    // The sum of the members' sizes; -1 as soon as one member reports -1.
    int getDataSize() override;

    const std::vector<lang::Ptr<AudioClip>>& getMembers() const { return m_members; }

private:
    std::vector<lang::Ptr<AudioClip>> m_members;
};

}  // namespace audio
