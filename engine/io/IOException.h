#pragma once

#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"

namespace io {

// Failure of a stream, a file, a path or a resource address.
class IOException : public lang::Exception {
public:
    explicit IOException(const lang::Format& message) : lang::Exception(message) {}
};

}  // namespace io
