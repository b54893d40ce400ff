/*
 * Gathers written bytes in one growing vector, which getBuffer() hands out without a copy.
 */
#include "engine/io/ByteArrayOutputStream.h"

#include <cstring>

namespace io {

ByteArrayOutputStream::ByteArrayOutputStream(int capacity) : buffer_(new std::vector<unsigned char>()) {
    // Reserving only sets memory aside; the buffer still starts with size 0.
    if (capacity > 0) buffer_->reserve(static_cast<size_t>(capacity));
}

ByteArrayOutputStream::~ByteArrayOutputStream() {
    if (!borrowed_) delete buffer_;
}

void ByteArrayOutputStream::write(const void* data, int length) {
    // Leaving here keeps data untouched, so it may be null when there is nothing to write.
    if (length <= 0) return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    buffer_->insert(buffer_->end(), bytes, bytes + length);
}

std::string ByteArrayOutputStream::toString() {
    return "ByteArrayOutputStream";
}

}  // namespace io
