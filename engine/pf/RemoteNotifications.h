#pragma once

#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/RemoteNotificationsListener.h"

namespace pf {

// Fans the device's push token and every push payload out to the
// registered listeners, and remembers the last of each so that a listener
// registered later still receives them (the token, then the payload) at its
// registration. Any thread; listeners are called outside the lock, on the
// thread that dispatches (the main thread for the platform's).
class RemoteNotifications : public lang::Object {
public:
    class Impl : public lang::Object {};

    // The first one made while the host runs with --remote-payload FILE
    // injects that file's payload, as a push that launched the game.
    RemoteNotifications();
    ~RemoteNotifications() override;

    // Appends the listener (null is ignored; one added twice hears
    // everything twice) and replays the remembered token and payload to it.
    void addListener(RemoteNotificationsListener* listener);
    // Removes every registration of the listener. When it returns no other
    // thread is still calling it, so its owner may destroy it.
    static void removeListener(RemoteNotificationsListener* listener);

    // Registers with the push service (PushRegistration), or unregisters.
    static void setEnabled(bool enabled);

    static void dispatchNotification(const std::string& payload);
    static void dispatchDeviceToken(const std::string& token);

    // A push payload from outside (a test, a file): dispatched when it is a
    // JSON object of at most MAX_PAYLOAD_BYTES, else refused (false, logged).
    static bool injectPayload(const std::string& json);
    static constexpr size_t MAX_PAYLOAD_BYTES = 16 * 1024;
    // The payload of the push that launched the game (the file named by
    // --remote-payload), as the file holds it, when it is a JSON object of
    // at most MAX_PAYLOAD_BYTES; "" otherwise. Read at each call, nothing
    // dispatched or logged.
    static std::string launchPayload();

    // Forgets the listeners and the remembered texts, as a new process
    // would start. For tests.
    static void resetProcessState();

private:
    lang::Ptr<Impl> impl;
};

}  // namespace pf
