/*
 * Plays its members in order through one cursor, which names the current member and the position
 * inside it, and takes the format from the first member.
 */
#include "engine/audio/CompositeAudioClip.h"

#include <climits>

namespace audio {

CompositeAudioClip::CompositeAudioClip(const std::vector<lang::Ptr<AudioClip>>& members) : m_members(members) {}

int CompositeAudioClip::read(void* buffer, int bytes, AudioClipCursor& cursor) {
    int gathered = 0;
    const int last = int(m_members.size()) - 1;
    while (gathered < bytes) {
        if (cursor.member < 0 || cursor.member > last) break;
        const int n = m_members[size_t(cursor.member)]->read(static_cast<char*>(buffer) + gathered, bytes - gathered, cursor);
        gathered += n;
        // Only a read of 0 ends a member; after a short read the same one is asked again. The
        // position restarts at 0 for the next member, while at the last one the cursor stays.
        if (n == 0) {
            if (cursor.member >= last) break;
            cursor.position = 0;
            ++cursor.member;
        }
    }
    return gathered;
}

int CompositeAudioClip::getFormatTag() {
    return m_members.empty() ? 0 : m_members[0]->getFormatTag();
}
int CompositeAudioClip::getChannels() {
    return m_members.empty() ? 0 : m_members[0]->getChannels();
}
int CompositeAudioClip::getSamplesPerSecond() {
    return m_members.empty() ? 0 : m_members[0]->getSamplesPerSecond();
}
int CompositeAudioClip::getBytesPerSecond() {
    return m_members.empty() ? 0 : m_members[0]->getBytesPerSecond();
}
int CompositeAudioClip::getBlockAlign() {
    return m_members.empty() ? 0 : m_members[0]->getBlockAlign();
}
int CompositeAudioClip::getBitsPerSample() {
    return m_members.empty() ? 0 : m_members[0]->getBitsPerSample();
}

int CompositeAudioClip::getDataSize() {
    long long sum = 0;
    for (const auto& m : m_members) {
        const int size = m->getDataSize();
        if (size == -1) return -1;
        sum += size;
    }
    // Summed in a wider type and then capped, so two members of 1500000000 bytes give INT_MAX
    // instead of a negative size.
    return sum > INT_MAX ? INT_MAX : int(sum);
}

}  // namespace audio
