/*
 * Forwards each operation to a borrowed target or else to the owned source. A concrete stream is
 * its own target, so an operation it does not override throws here unless it has a source.
 */
#include "engine/io/InputStream.h"

#include "engine/io/IOException.h"

namespace io {

InputStream::InputStream() : source_(), target_(this) {}

InputStream::InputStream(const lang::Ptr<InputStream>& source) : source_(source), target_(this) {}

InputStream::InputStream(InputStream* target) : source_(), target_(target ? target : this) {}

InputStream::~InputStream() = default;

InputStream& InputStream::forwardee() {
    // Returning a target equal to this would make read() call itself without end.
    if (target_ != this) return *target_;
    if (source_) return *source_;
    throw IOException(lang::Format("Input stream has nothing to read from"));
}

int InputStream::read(void* buffer, int length) {
    return forwardee().read(buffer, length);
}

int InputStream::skip(int count) {
    return forwardee().skip(count);
}

bool InputStream::seek(int offset, int whence) {
    return forwardee().seek(offset, whence);
}

int InputStream::available() {
    return forwardee().available();
}

std::string InputStream::toString() {
    return forwardee().toString();
}

}  // namespace io
