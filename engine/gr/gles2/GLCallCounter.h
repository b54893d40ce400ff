#pragma once

#include <cstdint>
#include <string>

#include "engine/gr/gles2/GLCallList.h"

namespace gr::gles2 {

// Counts every GL call the back end makes (each goes through the wrappers
// of gl.h), per entry point. Tests take a snapshot, run code and ask what
// was called since; the cost is one increment per call.
class GLCallCounter {
public:
    enum Call : int {
#define TESSEL_GL_CALL_ENUM(name, ret, params, args) name,
        TESSEL_GL_CALLS(TESSEL_GL_CALL_ENUM)
#undef TESSEL_GL_CALL_ENUM
            CALL_COUNT
    };

    struct Snapshot {
        uint64_t counts[CALL_COUNT];
    };

    static void count(Call call) { s_counts[call] += 1; }

    static Snapshot snapshot();
    // Calls of one entry point (or of all, for CALL_COUNT) since the snapshot.
    static uint64_t since(const Snapshot& before, Call call = CALL_COUNT);
    // "Enable x2, BindTexture x1" for the calls since the snapshot; "" for none.
    static std::string describeSince(const Snapshot& before);
    // Calls of the state entry points (enable and disable, blend, depth, cull,
    // program, viewport, scissor, clear colour, front face, bindings) since
    // the snapshot: the ones the state cache exists to avoid.
    static uint64_t stateCallsSince(const Snapshot& before);
    static const char* name(Call call);

private:
    static uint64_t s_counts[CALL_COUNT];
};

}  // namespace gr::gles2
