#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/social/AppLinkData.h"
#include "cloud/social/BaseSocialService.h"
#include "cloud/social/Queue.h"
#include "cloud/social/SocialService.h"
#include "cloud/social/SocialServiceClass.h"
#include "cloud/social/SocialServiceRequestMetaData.h"
#include "cloud/social/Url.h"

namespace social {

// The one registry of social services: creates the services the game asks
// for and that are available, hands them out by name, passes opened URLs
// and activation changes to all of them, and runs requests to several
// services from a queue, one at a time. Main thread only.
class SocialServiceManager {
public:
    using ServiceClass = SocialServiceClass;
    using ResponsesHandler = SocialServiceRequestMetaData::Handler;

    // The process's manager, made once on the first call (from any thread).
    static SocialServiceManager* sharedInstance();
    // Passes a client secret to the service class that takes one (only the
    // placeholder's name does); logs any other name.
    static void setClientSecret(const std::string& secret, const std::string& serviceName);

    // With this build's classes: 1 Facebook, 2 the two Weibo services, 3
    // Twitter, 5 Game Center, 6 the placeholder.
    SocialServiceManager();
    SocialServiceManager(const SocialServiceManager&) = delete;
    SocialServiceManager& operator=(const SocialServiceManager&) = delete;

    // The classes configure makes for a value (tests, and services built
    // later). For WEIBO: the client-package class first, then the
    // system-account class.
    void setServiceClasses(SocialService value, std::vector<ServiceClass> classes);

    // Creates and registers, in order: 1, 3, 5, 6 when their class is
    // available and nothing has its name yet; 2 when nothing has the
    // system-account class's name, then the first available class; 4 turns
    // "Others" on; any other value turns it off. Only ever adds.
    void configure(const std::vector<SocialService>& services);
    bool isOtherEnabled() const { return m_shareToOtherEnabled; }
    unsigned numOfServices() const { return static_cast<unsigned>(m_socialServices.size()); }
    std::vector<std::string> serviceNames() const;
    // Null when no service has the name.
    std::shared_ptr<BaseSocialService> socialServiceForName(const std::string& name) const;
    // Asks every service, even after one handled it; true when one did.
    bool onOpenUrl(const std::optional<Url>& url, AppLinkData* appLinkData);
    void onActivate(bool active);

    // Queues the request for the services; it starts at once when nothing
    // runs, else after every request before it has completed. The handler
    // gets one response per name, in the order they came (a name without a
    // service answers ERROR_UNSUPPORTED_SERVICE at once); it is called once.
    // A handler that throws is logged and the queue goes on. A manager
    // released first calls no handler again.
    void startRequest(const std::shared_ptr<const SocialServiceRequest>& request,
                      const std::vector<std::string>& services, ResponsesHandler handler);
    // Starts a queued request (the manager's own step; null does nothing).
    void startRequestWithMetaData(const std::shared_ptr<SocialServiceRequestMetaData>& metaData);

    bool shareToOtherEnabled() const { return m_shareToOtherEnabled; }
    void setShareToOtherEnabled(bool enabled) { m_shareToOtherEnabled = enabled; }
    const std::map<std::string, std::shared_ptr<BaseSocialService>>& socialServices() const {
        return m_socialServices;
    }
    const Queue<std::shared_ptr<SocialServiceRequestMetaData>>& pendingRequests() const { return m_pendingRequests; }

private:
    void add(const ServiceClass& serviceClass);
    void finish(const std::shared_ptr<SocialServiceRequestMetaData>& metaData,
                const std::vector<SocialServiceResponse>& responses);

    bool m_shareToOtherEnabled = false;
    std::map<std::string, std::shared_ptr<BaseSocialService>> m_socialServices;
    Queue<std::shared_ptr<SocialServiceRequestMetaData>> m_pendingRequests{3};
    std::map<int32_t, std::vector<ServiceClass>> m_classes;
    // finish is starting the next queued request; one finished meanwhile
    // asks it to start the one after.
    bool m_startingNext = false;
    bool m_startNextAgain = false;
    // Expires with the manager: a service answering after it finds it gone
    // and the request ends with it (the queue went too).
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

}  // namespace social
