/*
 * Ties the library state of one stream to an object's lifetime; the destructor clears the optional
 * parts only where their flag is set.
 */
#include "engine/audio/OggStream.h"

namespace audio {

OggStream::OggStream() {
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
}

OggStream::~OggStream() {
    if (stateInitialised) ogg_stream_clear(&state);
    // The block goes before the DSP state it was made from.
    if (blockInitialised) vorbis_block_clear(&block);
    if (synthesisInitialised) vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
}

}  // namespace audio
