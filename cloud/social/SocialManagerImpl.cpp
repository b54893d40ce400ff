/*
 * Carries out the manager's calls against a named service. The four request methods convert their
 * input, then go through run, which finds the service, starts the request and builds the answer
 * record in two steps: the common part first, then the part the caller's fill adds. Login has its
 * own path because it reports a flag and an account instead of a record. No state is kept here;
 * what a pending request needs travels in its completion lambda.
 */
#include "cloud/social/SocialManagerImpl.h"

#include <memory>

#include "cloud/social/SocialGetUserProfileRequest.h"
#include "cloud/social/SocialLog.h"
#include "cloud/social/SocialService.h"
#include "cloud/social/SocialServiceManager.h"
#include "cloud/social/SocialServiceUtils.h"

namespace social {

namespace {

const char* const TAG = "SocialManager";

// Sends the request to the named service and hands the record that fill
// makes of its answer to the callback; a name without a service gets a
// record of result 2 at once.
template <class Record, class Fill>
void run(SocialServiceManager& services, const std::string& name,
         const std::shared_ptr<const SocialServiceRequest>& request, std::function<void(const Record&)> callback,
         Fill fill) {
    // The request was already converted by the caller, so that work happens even when the name
    // turns out to have no service.
    std::shared_ptr<BaseSocialService> service = services.socialServiceForName(name);
    if (!service) {
        if (!callback) return;
        Record record;
        record.result = 2;
        record.service = serviceFromName(name);
        // Runs before run returns, so callers must be ready for their callback to fire inside the
        // call itself.
        callback(record);
        return;
    }
    // The request is started even without a callback, since sharing or inviting has an effect of
    // its own. callback is moved from here on, so this function must not use it after this point.
    service->startRequest(request, [callback = std::move(callback), fill](const SocialServiceResponse& response) {
        if (!callback) return;
        Record record;
        SocialServiceUtils::convertSocialServiceResponse(response, &record);
        // fill comes after the common conversion so that it can override what that wrote;
        // sendAppRequest depends on this order to change result.
        fill(response, record);
        callback(record);
    });
}

}  // namespace

std::vector<std::string> SocialManagerImpl::serviceNames(const SocialServiceManager& services) const {
    // The size comes from numOfServices, so the list matches SocialManager::count even if the
    // names differ in number: a count of 3 with two names gives those two and an empty string, and
    // surplus names are dropped.
    std::vector<std::string> names(services.numOfServices());
    const std::vector<std::string> registered = services.serviceNames();
    for (size_t i = 0; i < names.size() && i < registered.size(); ++i) names[i] = registered[i];
    return names;
}

void SocialManagerImpl::login(SocialServiceManager& services, const std::string& name, LoginCallback callback,
                              const std::map<std::string, std::string>& parameters) {
    std::shared_ptr<BaseSocialService> service = services.socialServiceForName(name);
    if (!service) {
        SOCIAL_LOG(TAG, lang::log::LEVEL_ERROR,
                   "Service: '%s' appears to be invalid. Has HalvernSocialManager::configure been invoked?",
                   name.c_str());
        // An unknown name is reported like a failed login, with an empty account; the log line is
        // what tells them apart.
        if (callback) callback(false, std::string());
        return;
    }
    // The parameters are copied now: later changes do not reach this login.
    service->loginWithParams(parameters, [callback = std::move(callback)](const std::optional<std::string>& account,
                                                                          const std::optional<SocialError>& error) {
        if (!callback) return;
        // Success is judged by the absence of an error alone. A login that ends with neither error
        // nor account therefore gives true and an empty string.
        callback(!error, account.value_or(std::string()));
    });
}

void SocialManagerImpl::share(SocialServiceManager& services, const SharingRequest& request, const std::string& name,
                              std::function<void(const SharingResponse&)> callback) {
    run<SharingResponse>(services, name, SocialServiceUtils::convertSharingRequest(request), std::move(callback),
                         [](const SocialServiceResponse& response, SharingResponse& record) {
                             // get_if yields null when the answer holds another kind of result, so
                             // the converter is called either way and must accept null.
                             SocialServiceUtils::convertSocialSharingResult(
                                 std::get_if<SocialSharingResult>(&response.result), &record);
                         });
}

void SocialManagerImpl::getUserProfile(SocialServiceManager& services, const std::string& name,
                                       std::function<void(const GetUserProfileResponse&)> callback) {
    run<GetUserProfileResponse>(services, name, std::make_shared<SocialGetUserProfileRequest>(), std::move(callback),
                                [](const SocialServiceResponse& response, GetUserProfileResponse& record) {
                                    SocialServiceUtils::convertSocialUserProfile(
                                        std::get_if<SocialUserProfile>(&response.result), &record);
                                });
}

void SocialManagerImpl::getFriends(SocialServiceManager& services, const GetFriendsRequest& request,
                                   const std::string& name, std::function<void(const GetFriendsResponse&)> callback) {
    run<GetFriendsResponse>(services, name, SocialServiceUtils::convertGetFriendsRequest(request), std::move(callback),
                            [](const SocialServiceResponse& response, GetFriendsResponse& record) {
                                SocialServiceUtils::convertSocialGetFriendsResult(
                                    std::get_if<SocialGetFriendsResult>(&response.result), &record);
                            });
}

void SocialManagerImpl::sendAppRequest(SocialServiceManager& services, const AppRequest& request,
                                       const std::string& name, std::function<void(const Response&)> callback) {
    run<Response>(services, name, SocialServiceUtils::convertAppRequest(request), std::move(callback),
                  [](const SocialServiceResponse& response, Response& record) {
                      const auto* result = std::get_if<SocialAppRequestResult>(&response.result);
                      // canceled has three states, and just a present true changes the record:
                      // result becomes 0. With canceled unset or false, or no app request result
                      // at all, the value from the common conversion stands.
                      if (result && result->canceled && *result->canceled) record.result = 0;
                  });
}

}  // namespace social
