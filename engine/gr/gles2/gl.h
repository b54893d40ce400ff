#pragma once

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "engine/gr/gles2/GLCallCounter.h"
#include "engine/gr/gles2/GLCallList.h"

// The back end calls GL only through these: gl::Enable(cap) counts the call
// (GLCallCounter) and calls glEnable(cap).
namespace gr::gles2::gl {

#define TESSEL_GL_WRAPPER(name, ret, params, args) \
    inline ret name params {                       \
        GLCallCounter::count(GLCallCounter::name); \
        return ::gl##name args;                    \
    }
TESSEL_GL_CALLS(TESSEL_GL_WRAPPER)
#undef TESSEL_GL_WRAPPER

}  // namespace gr::gles2::gl
