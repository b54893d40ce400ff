#pragma once

#include <string>
#include <utility>

namespace qcs {

class Identity;

// Registers this device's messaging token with the cloud's push service
// (with the device's UTC offset and the service "channel") and unregisters
// it, and reads the cloud's part of a remote-notification payload. One
// thread at a time per object; register and unregister block for the HTTP
// call. The payload readers may run anywhere.
class NotificationService {
public:
    // identity: not owned, it must outlive the service. The messaging token
    // is copied; it never reaches a log line.
    NotificationService(Identity* identity, const std::string& messagingToken);

    // POST push/1.0/register with the form messageToken, utcOffset,
    // serviceIds=channel, in that order, at identity level 0. Failures
    // throw qcs::CloudServiceException; the answer's body is not read.
    void registerDevice();
    // POST push/1.0/unregister without a body, at identity level 0.
    void unregisterDevice();

    // The "id" of the payload's "service" object, or "" (also for a payload
    // that is not JSON, which is logged).
    static std::string serviceIdFromRemoteNotification(const std::string& payload);
    // ("id", "content") of the payload's "service" object, each "" when
    // absent; an empty payload gives ("", "") at once. On a bad payload (also
    // logged) what was read before the failure is kept.
    static std::pair<std::string, std::string> serviceInfoFromRemoteNotification(const std::string& payload);

private:
    Identity* m_identity;
    std::string m_messagingToken;
};

}  // namespace qcs
