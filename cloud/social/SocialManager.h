#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cloud/social/AppLinkData.h"
#include "cloud/social/AppRequest.h"
#include "cloud/social/GetFriendsRequest.h"
#include "cloud/social/GetFriendsResponse.h"
#include "cloud/social/GetUserProfileResponse.h"
#include "cloud/social/Response.h"
#include "cloud/social/SharingRequest.h"
#include "cloud/social/SharingResponse.h"
#include "cloud/social/SocialManagerImpl.h"
#include "cloud/social/SocialService.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Link.h"

namespace social {

class SocialServiceManager;

// The bridge between the records and the social services, by service name:
// finds the service, turns the record into a request, sends it straight to
// the service and turns its answer back into a record for the callback,
// inside the service's completion (so a callback may run before the call
// returns, and always on the main thread). Keeps the login parameters and
// passes URL openings and activation changes on. Main thread only.
class SocialManager {
public:
    using LoginCallback = SocialManagerImpl::LoginCallback;

    // The process's manager, made on the first call.
    static SocialManager* getInstance();
    // Over the process's service manager unless given another (tests).
    // Listens to the cloud core's application-activated and -deactivated
    // events for the manager's life.
    explicit SocialManager(SocialServiceManager* services = nullptr);
    SocialManager(const SocialManager&) = delete;
    SocialManager& operator=(const SocialManager&) = delete;
    virtual ~SocialManager();

    virtual void configure(const std::vector<SocialService>& services);
    virtual unsigned count();
    virtual std::vector<std::string> serviceNames();
    // With the parameters as they are now.
    virtual void login(const std::string& name, LoginCallback callback);
    virtual void logout(const std::string& name);
    virtual bool isLoggedIn(const std::string& name);
    virtual void unregister(const std::string& name);
    virtual void share(const SharingRequest& request, const std::string& name,
                       std::function<void(const SharingResponse&)> callback);
    virtual void getUserProfile(const std::string& name, std::function<void(const GetUserProfileResponse&)> callback);
    virtual void getFriends(const GetFriendsRequest& request, const std::string& name,
                            std::function<void(const GetFriendsResponse&)> callback);
    virtual void sendAppRequest(const AppRequest& request, const std::string& name,
                                std::function<void(const Response&)> callback);
    // A text that is no valid URL reaches the services as none.
    virtual bool onOpenUrl(const std::string& url, AppLinkData* appLinkData);
    virtual void onActivate(bool active);
    virtual std::map<std::string, std::string> getParameters();
    virtual void setParameters(const std::map<std::string, std::string>& parameters);

private:
    SocialServiceManager& services() const;

    std::unique_ptr<SocialManagerImpl> impl;
    std::vector<lang::Ptr<lang::event::Link>> links;
    std::map<std::string, std::string> parameters;
    SocialServiceManager* m_services;
};

}  // namespace social
