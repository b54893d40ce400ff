#pragma once

#include <string>
#include <vector>

#include "engine/io/InputStream.h"
#include "engine/io/OutputStream.h"

namespace io {

// Every remaining byte of the stream: as many as available() announces, or,
// when the stream cannot tell (a negative available(): pipes, /proc files),
// everything up to the read that returns 0.
std::vector<unsigned char> readAll(InputStream& stream);
// Every remaining byte of the stream, as a string.
std::string readAllText(InputStream& stream);
// Copies in to out in chunks of at most 10,240 bytes; returns the byte count.
int copyStream(InputStream& in, OutputStream& out);

}  // namespace io
