#pragma once

namespace audio {

class OggStream;

// Set-up of a stream's Vorbis synthesis once its three headers are in.
class VorbisDecode {
public:
    // vorbis_synthesis_init and vorbis_block_init; a failure throws io::IOException
    // "VorbisDecode::initForData() vorbis_synthesis_init() failed with code {0}" (or the
    // vorbis_block_init text).
    static void initForData(OggStream& stream);
};

}  // namespace audio
