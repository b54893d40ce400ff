#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cloud/social/AppRequest.h"
#include "cloud/social/GetFriendsRequest.h"
#include "cloud/social/GetFriendsResponse.h"
#include "cloud/social/GetUserProfileResponse.h"
#include "cloud/social/Response.h"
#include "cloud/social/SharingRequest.h"
#include "cloud/social/SharingResponse.h"

namespace social {

class SocialServiceManager;

// The request and completion building of social::SocialManager. Each
// request goes straight to the named service (not through the manager's
// queue); its answer is turned into a record and handed to the callback
// inside the service's completion, so it may come before the call returns.
// A name without a service answers at once. No fields.
class SocialManagerImpl {
public:
    using LoginCallback = std::function<void(bool success, const std::string& account)>;

    // The manager's names, as UTF-8 text.
    std::vector<std::string> serviceNames(const SocialServiceManager& services) const;
    // success = no error; account = the account's text or "". Without a
    // service: logs that configure may not have run, then (false, "").
    void login(SocialServiceManager& services, const std::string& name, LoginCallback callback,
               const std::map<std::string, std::string>& parameters);
    // Without a service: a record of result 2 and the name's service value.
    void share(SocialServiceManager& services, const SharingRequest& request, const std::string& name,
               std::function<void(const SharingResponse&)> callback);
    void getUserProfile(SocialServiceManager& services, const std::string& name,
                        std::function<void(const GetUserProfileResponse&)> callback);
    void getFriends(SocialServiceManager& services, const GetFriendsRequest& request, const std::string& name,
                    std::function<void(const GetFriendsResponse&)> callback);
    // An app request the player cancelled answers result 0.
    void sendAppRequest(SocialServiceManager& services, const AppRequest& request, const std::string& name,
                        std::function<void(const Response&)> callback);
};

}  // namespace social
