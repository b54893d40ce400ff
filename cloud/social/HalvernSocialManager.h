#pragma once

#include <functional>
#include <map>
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
#include "cloud/social/SocialService.h"

namespace social {

class SocialManager;

// The social layer's entry for the rest of the system: every operation
// names the network by its social::SocialService value and goes on to
// social::SocialManager with the service's name. A value outside 1 to 6
// names no service; "Others" (4) never has one. Main thread only.
class HalvernSocialManager {
public:
    using LoginCallback = std::function<void(bool success, const std::string& account)>;

    // The process's facade, made on the first call.
    static HalvernSocialManager* getInstance();
    // Over the process's social manager unless given another (tests); it
    // is asked for on every call.
    explicit HalvernSocialManager(SocialManager* manager = nullptr);
    virtual ~HalvernSocialManager() = default;

    virtual void configure(const std::vector<SocialService>& services);
    virtual unsigned count();
    // The registered services, in the manager's order of names.
    virtual std::vector<SocialService> services();
    virtual void login(SocialService service, LoginCallback callback);
    virtual void logout(SocialService service);
    virtual bool isLoggedIn(SocialService service);
    virtual void unregister(SocialService service);
    virtual void share(const SharingRequest& request, SocialService service,
                       std::function<void(const SharingResponse&)> callback);
    virtual void getUserProfile(SocialService service, std::function<void(const GetUserProfileResponse&)> callback);
    virtual void getFriends(const GetFriendsRequest& request, SocialService service,
                            std::function<void(const GetFriendsResponse&)> callback);
    virtual void sendAppRequest(const AppRequest& request, SocialService service,
                                std::function<void(const Response&)> callback);
    virtual bool onOpenUrl(const std::string& url, AppLinkData* appLinkData);
    virtual void onActivate(bool active);
    virtual std::map<std::string, std::string> getParameters();
    virtual void setParameters(const std::map<std::string, std::string>& parameters);

private:
    SocialManager& manager() const;

    SocialManager* m_manager;
};

}  // namespace social
