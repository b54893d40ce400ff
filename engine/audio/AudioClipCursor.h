#pragma once

#include <cstdint>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace audio {

class AudioClip;
class AudioReader;

// The read state of one playing instance of a clip.
class AudioClipCursor : public lang::Object {
public:
    AudioClipCursor() = default;

    // Back to the first byte of the first member (a looping instance restarting).
    void rewind() {
        position = 0;
        member = 0;
    }

    // Byte offset into the clip's PCM of the next byte to read.
    int32_t position = 0;
    // Index of the current member of a composite clip; 0 for plain clips.
    int32_t member = 0;

    // This instance's own decoder for a compressed streamed clip (MP3, Ogg Vorbis), so that two
    // instances of one clip never share decoding state. Made by the clip on first read; `owner`
    // says which clip it decodes (a composite's cursor moves from member to member).
    lang::Ptr<AudioReader> decoder;
    const AudioClip* decoderOwner = nullptr;
};

}  // namespace audio
