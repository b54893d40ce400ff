/*
 * Peeks at four bytes for the Ogg mark and leaves other streams to the general detector.
 */
#include "engine/audio/AudioFileFormat.h"

#include <cstring>

#include "engine/io/FileFormat.h"

namespace audio {

int detectAudioFormat(io::InputStream& stream) {
    if (stream.available() >= 4) {
        char magic[4];
        int n = stream.read(magic, 4);
        // Seeking back by the count actually read undoes a short read too.
        if (n > 0) stream.seek(-n, 1);
        if (n == 4 && std::memcmp(magic, "OggS", 4) == 0) return io::FileFormat::OGG;
    }
    return io::detectFileFormat(stream);
}

}  // namespace audio
