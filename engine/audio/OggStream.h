#pragma once

#include <cstdint>
#include <ogg/ogg.h>
#include <vorbis/codec.h>

namespace audio {

// One logical stream of an Ogg file: its page and packet state and, once its Vorbis headers were
// accepted, its decoder state. Shared between the decoder's map and its active reference.
class OggStream {
public:
    // Initialises the Vorbis info and comment; the Ogg state is set up by the caller
    // (ogg_stream_init), after which it must call markInitialised.
    OggStream();
    ~OggStream();
    OggStream(const OggStream&) = delete;
    OggStream& operator=(const OggStream&) = delete;

    void markStateInitialised() { stateInitialised = true; }
    void markSynthesisInitialised() { synthesisInitialised = true; }
    void markBlockInitialised() { blockInitialised = true; }

    ogg_stream_state state{};
    // 0 until a Vorbis header packet is accepted, then 1.
    int32_t type = 0;
    bool active = true;
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};

private:
    bool stateInitialised = false;
    bool synthesisInitialised = false;
    bool blockInitialised = false;
};

}  // namespace audio
