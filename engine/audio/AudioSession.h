#pragma once

#include <cstdint>
#include <string>

namespace audio {

// The platform's audio session: initialised once with an interruption listener, put in a category
// and made active while sound plays. Linux has no such service, so this layer only records what
// it is told; simulateInterruption delivers an interruption as the platform would (a call, an
// alarm), on the calling thread. Process-wide; called on the main thread.
class AudioSession {
public:
    enum InterruptionState : uint32_t { END_INTERRUPTION = 0, BEGIN_INTERRUPTION = 1 };
    using InterruptionListener = void (*)(void* userData, uint32_t state);

    // Registers the listener; returns 0 on success (a status, as the platform's call does).
    static int32_t initialize(InterruptionListener listener, void* userData);
    // "ambient": the sound mixes with other applications' and follows the silent switch.
    static void setCategoryAmbient();
    static void setActive(bool active);

    static bool isInitialized();
    static bool isActive();
    // The category last set ("" before any).
    static std::string getCategory();

    // Calls the registered listener with state (BEGIN_INTERRUPTION or END_INTERRUPTION); nothing
    // when none is registered.
    static void simulateInterruption(uint32_t state);
    // Makes the next count calls of initialize fail (a status of -1), for tests.
    static void failNextInitializations(int count);
};

}  // namespace audio
