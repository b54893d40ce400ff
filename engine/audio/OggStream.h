#pragma once

#include <cstdint>
#include <ogg/ogg.h>
#include <vorbis/codec.h>

namespace audio {

// One logical Vorbis stream of an Ogg file: its page and packet state, the headers read so far
// and, once they are all in, its decoder state.
class OggStream {
public:
    // Initialises the Vorbis info and comment; the Ogg state is set up by the caller
    // (ogg_stream_init), after which it must call markStateInitialised.
    OggStream();
    ~OggStream();
    OggStream(const OggStream&) = delete;
    OggStream& operator=(const OggStream&) = delete;

    void markStateInitialised() { stateInitialised = true; }
    void markSynthesisInitialised() { synthesisInitialised = true; }
    void markBlockInitialised() { blockInitialised = true; }

    ogg_stream_state state{};
    // Vorbis header packets accepted: identification, comment, setup.
    int32_t headers = 0;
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
