/*
 * Keeps the listeners and the last token and payload in one process-wide State behind a mutex.
 * Dispatching and adding a listener copy what they need under the lock, raise a count of running
 * calls, call listeners with the lock released, and lower the count again; removal waits on that
 * count. Payloads from outside, including the launch file's, are checked in injectPayload before
 * they are dispatched.
 */
#include "engine/pf/RemoteNotifications.h"

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/framework/linux/Host.h"
#include "engine/framework/linux/HostOptions.h"
#include "engine/lang/Log.h"
#include "engine/pf/PushRegistration.h"
#include "engine/util/JSON.h"

namespace pf {

namespace {

const char kPayloadOption[] = "--remote-payload";

// Registers the option as part of static initialization, so no explicit setup call is needed.
const bool g_registered = [] {
    framework::HostOptions::registerOption(kPayloadOption, "FILE",
                                           "start as if launched by the push notification whose JSON payload is in FILE");
    return true;
}();

struct State {
    std::mutex mutex;
    std::condition_variable idle;
    std::vector<RemoteNotificationsListener*> listeners;
    std::string payload;
    std::string token;
    int calling = 0;  // threads calling listeners now
    bool launchPayloadTaken = false;
};

State& state() {
    // Never deleted, so the mutex and lists stay usable for code that still runs while the process
    // exits.
    static State* s = new State;
    return *s;
}

// How many listener calls this thread is inside.
thread_local int t_calling = 0;

// Counted under the lock before it is made: ends one thread's calls of
// listeners, so that a removal waiting for them may go on.
struct EndCalling {
    ~EndCalling() {
        std::lock_guard<std::mutex> lock(state().mutex);
        --state().calling;
        --t_calling;
        state().idle.notify_all();
    }
};

// The caller holds the mutex. A dispatch made from inside a listener raises both counters again,
// so calling minus t_calling is the number of calls running on other threads.
void beginCalling() {
    ++state().calling;
    ++t_calling;
}

// The answer can be outdated once the lock is released, but the caller is already counted, so a
// removal on another thread waits until the call has ended.
bool registered(RemoteNotificationsListener* l) {
    std::lock_guard<std::mutex> lock(state().mutex);
    const auto& list = state().listeners;
    return std::find(list.begin(), list.end(), l) != list.end();
}

template <class F>
void dispatch(std::string State::*remembered, const std::string& text, F call) {
    State& s = state();
    std::vector<RemoteNotificationsListener*> snapshot;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // The snapshot and the count are taken under one lock: a removal either comes first and is
        // missing from the snapshot, or sees the count and waits.
        snapshot = s.listeners;
        beginCalling();
    }
    EndCalling end;
    // One removed by an earlier listener (or another thread) is not called.
    for (RemoteNotificationsListener* l : snapshot)
        if (registered(l)) call(l, text);
    // Declared after end and therefore released before end's destructor locks the same mutex; in
    // the other order the thread would block on itself.
    std::lock_guard<std::mutex> lock(s.mutex);
    s.*remembered = text;
}

// The text of the file named by --remote-payload, at most one byte past
// MAX_PAYLOAD_BYTES; nullopt without the option or when it cannot be read
// (logged when logRead).
std::optional<std::string> readLaunchFile(bool logRead) {
    (void)g_registered;
    framework::Host* host = framework::Host::getCurrent();
    if (!host) return std::nullopt;
    auto it = host->getOptions().extra.find(kPayloadOption);
    if (it == host->getOptions().extra.end()) return std::nullopt;
    std::ifstream in(it->second, std::ios::binary);
    // The buffer holds 16385 bytes. A file of 20000 bytes yields 16385, which is over the limit
    // and gets refused as too long instead of being parsed as a cut-off text.
    std::string text(RemoteNotifications::MAX_PAYLOAD_BYTES + 1, '\0');
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets both the fail and the end-of-file state, so only a
    // failure without end-of-file means it could not be read.
    if (!in && !in.eof()) {
        if (logRead)
            lang::log::write("RemoteNotifications", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                             "The push payload file %s cannot be read", it->second.c_str());
        return std::nullopt;
    }
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

// A file named by --remote-payload, once per process.
void injectLaunchPayload() {
    // Tested before the flag is set, so that an object made before the host runs does not use up
    // the one attempt.
    if (!framework::Host::getCurrent()) return;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (state().launchPayloadTaken) return;
        state().launchPayloadTaken = true;
    }
    // Runs after the lock is released, because dispatching takes the same mutex.
    if (std::optional<std::string> text = readLaunchFile(true)) RemoteNotifications::injectPayload(*text);
}

}  // namespace

RemoteNotifications::RemoteNotifications() : impl(new Impl) {
    injectLaunchPayload();
}

RemoteNotifications::~RemoteNotifications() = default;

void RemoteNotifications::addListener(RemoteNotificationsListener* listener) {
    if (!listener) return;
    State& s = state();
    std::string token, payload;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.listeners.push_back(listener);
        token = s.token;
        payload = s.payload;
        beginCalling();
    }
    EndCalling end;
    // Registration is checked before each call, since the listener may remove itself while
    // handling the token and must not get the payload then.
    if (!token.empty() && registered(listener)) listener->onDeviceTokenReceived(token);
    if (!payload.empty() && registered(listener)) listener->onRemoteNotificationReceived(payload);
}

void RemoteNotifications::removeListener(RemoteNotificationsListener* listener) {
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    // Erased before the wait, so later dispatches no longer see the listener. One that removes
    // itself in its own callback has calling 1 and t_calling 1 and does not wait; with a second
    // thread calling, 2 against 1 waits for that thread. The count is not kept per listener, so
    // calls of other listeners are waited for too.
    s.listeners.erase(std::remove(s.listeners.begin(), s.listeners.end(), listener), s.listeners.end());
    // Calls this thread is inside of itself cannot end before it returns.
    s.idle.wait(lock, [&] { return s.calling <= t_calling; });
}

void RemoteNotifications::setEnabled(bool enabled) {
    lang::Ptr<PushRegistration> registration = PushRegistration::get();
    if (enabled)
        registration->registerForRemoteNotifications();
    else
        registration->unregisterForRemoteNotifications();
}

void RemoteNotifications::dispatchNotification(const std::string& payload) {
    dispatch(&State::payload, payload,
             [](RemoteNotificationsListener* l, const std::string& t) { l->onRemoteNotificationReceived(t); });
}

void RemoteNotifications::dispatchDeviceToken(const std::string& token) {
    dispatch(&State::token, token,
             [](RemoteNotificationsListener* l, const std::string& t) { l->onDeviceTokenReceived(t); });
}

bool RemoteNotifications::injectPayload(const std::string& json) {
    // Checked before parsing, so an oversized text does not reach the parser.
    if (json.size() > MAX_PAYLOAD_BYTES) {
        lang::log::write("RemoteNotifications", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "A push payload of more than %zu bytes was refused", MAX_PAYLOAD_BYTES);
        return false;
    }
    util::JSON payload;
    try {
        payload.parse(json);
    } catch (const util::JSON::ParseError& e) {
        lang::log::write("RemoteNotifications", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "A push payload that is not JSON was refused (%s)", e.reason.c_str());
        return false;
    }
    if (!payload.isObject()) {
        lang::log::write("RemoteNotifications", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "A push payload that is not a JSON object was refused");
        return false;
    }
    // Listeners get the document written out again, so spacing may differ from the text passed in,
    // whereas launchPayload() returns the file's own text.
    dispatchNotification(payload.toString());
    return true;
}

std::string RemoteNotifications::launchPayload() {
    std::optional<std::string> text = readLaunchFile(false);
    if (!text || text->size() > MAX_PAYLOAD_BYTES) return std::string();
    try {
        util::JSON payload;
        payload.parse(*text);
        if (!payload.isObject()) return std::string();
    } catch (const util::JSON::ParseError&) {
        return std::string();
    }
    return *text;
}

// The count of running calls is left alone, because calls in progress still lower it when they
// end. Clearing launchPayloadTaken lets the next object made inject the launch file again.
void RemoteNotifications::resetProcessState() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.listeners.clear();
    s.payload.clear();
    s.token.clear();
    s.launchPayloadTaken = false;
}

}  // namespace pf
