/*
 * Signs a device up for push messages or takes it off, and picks the service's id and content out
 * of a push payload. Both requests are posted through the authenticated client for the identity
 * held since construction. The payload readers use no member state, and they turn a
 * lang::Exception from the JSON code into a log line and a normal return.
 */
#include "cloud/notifications/NotificationService.h"

#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/FormDataBody.h"
#include "cloud/core/Parameters.h"
#include "cloud/core/ValueFunctions.h"
#include "cloud/notifications/NotificationRequest.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Log.h"
#include "engine/util/JSON.h"

namespace qcs {

namespace {

void logBadPayload() {
    // The payload stays out of the log: it is outside input.
    lang::log::write("", __FILE__, "remoteNotification", __LINE__, lang::log::LEVEL_ERROR,
                     "Can't parse the JSON layload of a remote notification");
}

}  // namespace

NotificationService::NotificationService(Identity* identity, const std::string& messagingToken)
    : m_identity(identity), m_messagingToken(messagingToken) {}

void NotificationService::registerDevice() {
    NotificationRequest request("register");
    ParameterList form;
    addParameter(form, "messageToken", m_messagingToken);
    addParameter(form, "utcOffset", getUtcOffset());
    addParameter(form, "serviceIds", "channel");
    request.setBody(FormDataBody(form));
    AuthenticatedHttpClient().post(m_identity, request, 0, 0);
}

// Sends no form, unlike registerDevice, so the messaging token is not part of this request's body.
void NotificationService::unregisterDevice() {
    AuthenticatedHttpClient().post(m_identity, NotificationRequest("unregister"), 0, 0);
}

std::string NotificationService::serviceIdFromRemoteNotification(const std::string& payload) {
    try {
        util::JSON parsed;
        parsed.parse(payload);
        // A payload that parses but has no "service" object gives an empty id without a log line.
        if (!parsed.hasObject("service")) return std::string();
        const util::JSON& service = parsed.get("service");
        if (!service.hasKey("id")) return std::string();
        return service.getString("id");
    } catch (const lang::Exception&) {
        logBadPayload();
        return std::string();
    }
}

// {"service":{"id":"channel"}} gives ("channel", ""): a missing key leaves its half empty.
std::pair<std::string, std::string> NotificationService::serviceInfoFromRemoteNotification(
    const std::string& payload) {
    std::pair<std::string, std::string> info;
    // Returns before the parser runs, so an empty payload logs nothing.
    if (payload.empty()) return info;
    try {
        util::JSON parsed;
        parsed.parse(payload);
        if (!parsed.hasObject("service")) return info;
        const util::JSON& service = parsed.get("service");
        if (service.hasKey("id")) info.first = service.getString("id");
        if (service.hasKey("content")) info.second = service.getString("content");
    } catch (const lang::Exception&) {
        logBadPayload();
    }
    // Also reached after a caught exception, so an id stored before reading the content threw is
    // still returned.
    return info;
}

}  // namespace qcs
