// Feeds arbitrary bytes to the audio readers (RIFF/WAVE, MP3 through libmpg123, Ogg Vorbis through
// libogg and libvorbis) as a streamed clip would meet them: the format comes from the bytes (bytes
// of no known kind are tried in all three formats), two instances read the clip interleaved, one
// restarts at 0, and a block is mixed. Every failure must be an exception.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioFileFormat.h"
#include "engine/audio/AudioMixer.h"
#include "engine/io/ByteArrayInputStream.h"

namespace {

// Keeps one input's decoding within a fuzzer's time budget.
constexpr int kMaxPcmBytes = 1 << 21;

void play(const uint8_t* data, size_t size, int format) {
    try {
        lang::Ptr<io::InputStream> in(new io::ByteArrayInputStream(data, int(size)));
        lang::Ptr<audio::AudioClip> clip(new audio::AudioClip(in, format));
        (void)clip->getDataSize();
        audio::AudioClipCursor first, second;
        std::vector<uint8_t> block(8192);
        int total = 0;
        for (int round = 0; total < kMaxPcmBytes; ++round) {
            const int a = clip->read(block.data(), int(block.size()), first);
            const int b = round % 3 == 0 ? clip->read(block.data(), 1000, second) : 0;
            total += a + b;
            if (a == 0) break;
            if (round == 4) first.rewind();
        }
        audio::AudioMixer mixer;
        mixer.enable();
        mixer.play(clip, 0.7f, true, 0);
        mixer.mix16(audio::AudioConfiguration(2, 16, 44100), block.data(), int(block.size()));
        mixer.mix8(audio::AudioConfiguration(1, 8, 22050), block.data(), int(block.size()));
    } catch (const std::exception&) {
        // Refusing bad input is the expected outcome.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (size_t(1) << 22)) return 0;
    io::ByteArrayInputStream probe(data, int(size));
    const int format = audio::detectAudioFormat(probe);
    if (format == 12 || format == 13 || format == 17) {
        play(data, size, format);
    } else {
        play(data, size, 12);
        play(data, size, 13);
        play(data, size, 17);
    }
    return 0;
}
