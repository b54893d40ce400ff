#pragma once

#include <string>

#include "engine/pf/PrivateJSONFile.h"
#include "engine/pf/PushRegistration.h"

namespace pf {

// The desktop has no push service: registering gives a stable device token,
// 32 random bytes made once and kept in the private file "PushToken.json" of
// the app-data folder, dispatched in the main loop's next turn. Payloads
// come only from RemoteNotifications::injectPayload (tests, --remote-payload).
class TokenFilePushRegistration : public PushRegistration {
public:
    TokenFilePushRegistration();
    void registerForRemoteNotifications() override;
    void unregisterForRemoteNotifications() override {}

    // The token, made and stored when there is none; "" when it cannot be
    // kept (then nothing is dispatched: a token that changes every run
    // would register a new device each time).
    std::string token();

    static constexpr const char* FILE_NAME = "PushToken.json";

private:
    PrivateJSONFile m_file;
};

}  // namespace pf
