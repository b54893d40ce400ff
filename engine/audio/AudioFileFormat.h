#pragma once

#include "engine/io/InputStream.h"

namespace audio {

// The io::FileFormat of an audio stream from its first bytes: "OggS" gives Ogg Vorbis (17), then
// io::detectFileFormat's magic numbers (MP3, WAV) and the name's extension. The stream's position
// is kept. A result the readers do not take (0 included) makes AudioReader refuse the stream.
int detectAudioFormat(io::InputStream& stream);

}  // namespace audio
