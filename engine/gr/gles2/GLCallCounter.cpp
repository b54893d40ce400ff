/*
 * Reports how often each GL entry point was called between two moments. The counters in s_counts
 * only grow, so a report is the difference between their live values and an earlier snapshot, and
 * several snapshots can overlap without disturbing each other.
 */
#include "engine/gr/gles2/GLCallCounter.h"

#include <cstring>

namespace gr::gles2 {

uint64_t GLCallCounter::s_counts[CALL_COUNT] = {};

namespace {

// Made from the same list, in the same order, as the enum Call, so kNames[i] is the name of entry
// point i.
const char* const kNames[GLCallCounter::CALL_COUNT] = {
#define TESSEL_GL_CALL_NAME(name, ret, params, args) #name,
    TESSEL_GL_CALLS(TESSEL_GL_CALL_NAME)
#undef TESSEL_GL_CALL_NAME
};

const GLCallCounter::Call kStateCalls[] = {
    GLCallCounter::Enable,        GLCallCounter::Disable,    GLCallCounter::CullFace,
    GLCallCounter::DepthMask,     GLCallCounter::DepthFunc,  GLCallCounter::BlendFunc,
    GLCallCounter::BlendEquation, GLCallCounter::UseProgram, GLCallCounter::FrontFace,
    GLCallCounter::Viewport,      GLCallCounter::Scissor,    GLCallCounter::ClearColor,
    GLCallCounter::ActiveTexture, GLCallCounter::BindTexture, GLCallCounter::BindBuffer,
};

}  // namespace

GLCallCounter::Snapshot GLCallCounter::snapshot() {
    Snapshot s;
    std::memcpy(s.counts, s_counts, sizeof s.counts);
    return s;
}

uint64_t GLCallCounter::since(const Snapshot& before, Call call) {
    // CALL_COUNT and other values outside the entry points miss this test and get the sum over all
    // calls.
    if (call >= 0 && call < CALL_COUNT) return s_counts[call] - before.counts[call];
    uint64_t total = 0;
    for (int i = 0; i < CALL_COUNT; ++i) total += s_counts[i] - before.counts[i];
    return total;
}

uint64_t GLCallCounter::stateCallsSince(const Snapshot& before) {
    uint64_t total = 0;
    for (Call c : kStateCalls) total += since(before, c);
    return total;
}

std::string GLCallCounter::describeSince(const Snapshot& before) {
    std::string text;
    for (int i = 0; i < CALL_COUNT; ++i) {
        const uint64_t n = s_counts[i] - before.counts[i];
        if (!n) continue;
        if (!text.empty()) text += ", ";
        text += kNames[i];
        text += " x" + std::to_string(n);
    }
    return text;
}

const char* GLCallCounter::name(Call call) {
    return call >= 0 && call < CALL_COUNT ? kNames[call] : "";
}

}  // namespace gr::gles2
