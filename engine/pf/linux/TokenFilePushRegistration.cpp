/*
 * Gives the app a locally made device token that stays the same from run to run. Registering takes
 * the stored token, or makes and saves a new one, and queues its dispatch on the main thread; an
 * empty token queues nothing.
 */
#include "engine/pf/linux/TokenFilePushRegistration.h"

#include <sys/random.h>

#include "engine/lang/Log.h"
#include "engine/pf/MainThread.h"
#include "engine/pf/RemoteNotifications.h"
#include "engine/util/BaseN.h"

namespace pf {

namespace {

// 32 bytes in capital hex digits make 64 characters; stored text of any other form is replaced by
// a new token.
bool isToken(const std::string& text) {
    return text.size() == 64 && text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

}  // namespace

TokenFilePushRegistration::TokenFilePushRegistration() : m_file(FILE_NAME, "RemoteNotifications") {}

std::string TokenFilePushRegistration::token() {
    try {
        util::JSON document = m_file.load();
        if (document.hasString("token") && isToken(document.getString("token"))) return document.getString("token");
        std::string bytes(32, '\0');
        if (getrandom(&bytes[0], bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("no random bytes");
        std::string token = util::Hex::encode(bytes);
        document["token"] = token;
        // Saved before it is returned, so a failed save yields "" instead of a token the next run
        // would not know.
        m_file.save(document);
        return token;
    } catch (const std::exception& e) {
        lang::log::write("RemoteNotifications", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "Push notification registration failed: %s", e.what());
        return "";
    }
}

void TokenFilePushRegistration::registerForRemoteNotifications() {
    std::string t = token();
    if (t.empty()) return;
    runLaterOnMainThread([t] { RemoteNotifications::dispatchDeviceToken(t); });
}

}  // namespace pf
