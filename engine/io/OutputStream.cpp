/*
 * Passes write, toString and close on to the owned source stream. Without a source, write and
 * toString throw but close returns quietly, so a concrete stream that has nothing to finish need
 * not override close.
 */
#include "engine/io/OutputStream.h"

#include "engine/io/IOException.h"

namespace io {

OutputStream::OutputStream() : source_(), target_(this) {}

OutputStream::OutputStream(const lang::Ptr<OutputStream>& source) : source_(source), target_(this) {}

OutputStream::~OutputStream() = default;

OutputStream& OutputStream::forwardee() {
    if (target_ != this) return *target_;
    if (source_) return *source_;
    throw IOException(lang::Format("Output stream has nothing to write to"));
}

void OutputStream::write(const void* data, int length) {
    forwardee().write(data, length);
}

std::string OutputStream::toString() {
    return forwardee().toString();
}

void OutputStream::close() {
    // A stream of its own with nothing behind it has nothing to finish.
    if (target_ == this && !source_) return;
    forwardee().close();
}

}  // namespace io
