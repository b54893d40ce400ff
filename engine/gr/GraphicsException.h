#pragma once

#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"

namespace gr {

// Failure of the renderer: no usable context, a bad shader or effect, a
// texture or target that cannot be made.
class GraphicsException : public lang::Exception {
public:
    explicit GraphicsException(const lang::Format& message) : lang::Exception(message) {}
};

}  // namespace gr
