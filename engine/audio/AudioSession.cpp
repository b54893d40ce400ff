/*
 * Keeps one process-wide record of the audio session, which the setters write and the getters read
 * under its mutex. initialize stores the listener that simulateInterruption later calls. No other
 * call checks that initialize came first.
 */
#include "engine/audio/AudioSession.h"

#include <mutex>

namespace audio {

namespace {

struct SessionState {
    std::mutex lock;
    AudioSession::InterruptionListener listener = nullptr;
    void* userData = nullptr;
    bool initialized = false;
    bool active = false;
    std::string category;
    // Calls of initialize still to be refused. A refused call uses up one and leaves the earlier
    // listener and flag as they were.
    int failures = 0;
};

SessionState& state() {
    static SessionState s;
    return s;
}

}  // namespace

int32_t AudioSession::initialize(InterruptionListener listener, void* userData) {
    SessionState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.failures > 0) {
        --s.failures;
        return -1;
    }
    s.listener = listener;
    s.userData = userData;
    s.initialized = true;
    return 0;
}

void AudioSession::setCategoryAmbient() {
    SessionState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.category = "ambient";
}

void AudioSession::setActive(bool active) {
    SessionState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.active = active;
}

bool AudioSession::isInitialized() {
    SessionState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.initialized;
}

bool AudioSession::isActive() {
    SessionState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.active;
}

std::string AudioSession::getCategory() {
    SessionState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.category;
}

void AudioSession::simulateInterruption(uint32_t interruption) {
    // Copied under the lock but called after its release: the mutex is not recursive, so a
    // listener that calls setActive would otherwise block on it.
    InterruptionListener listener;
    void* userData;
    {
        SessionState& s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        listener = s.listener;
        userData = s.userData;
    }
    if (listener) listener(userData, interruption);
}

void AudioSession::failNextInitializations(int count) {
    SessionState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.failures = count;
}

}  // namespace audio
