/*
 * Sets up the DSP state and then the block that depends on it, flagging each as soon as it is
 * ready, so that if the second step throws OggStream's destructor still clears the first.
 */
#include "engine/audio/VorbisDecode.h"

#include "engine/audio/OggStream.h"
#include "engine/io/IOException.h"

namespace audio {

void VorbisDecode::initForData(OggStream& s) {
    int rc = vorbis_synthesis_init(&s.dsp, &s.info);
    if (rc != 0)
        throw io::IOException(lang::Format("VorbisDecode::initForData() vorbis_synthesis_init() failed with code {0}", rc));
    s.markSynthesisInitialised();
    rc = vorbis_block_init(&s.dsp, &s.block);
    if (rc != 0)
        throw io::IOException(lang::Format("VorbisDecode::initForData() vorbis_block_init() failed with code {0}", rc));
    s.markBlockInitialised();
}

}  // namespace audio
