/*
 * Forwards calls made by service name to the service manager, either directly (logout, URL
 * openings, activation) or through impl, which does the record and callback work. The service
 * manager is chosen anew on each call by services(). Parameters stored by setParameters have no
 * effect until login hands them over. Two event links made in the constructor feed activation
 * changes into onActivate.
 */
#include "cloud/social/SocialManager.h"

#include "cloud/core/CloudEvents.h"
#include "cloud/social/SocialServiceManager.h"
#include "cloud/social/Url.h"
#include "engine/lang/event/Events.h"

namespace social {

SocialManager* SocialManager::getInstance() {
    // Never destroyed: the services it reaches live as long as the process.
    static SocialManager* const manager = new SocialManager();
    return manager;
}

SocialManager::SocialManager(SocialServiceManager* services)
    : impl(std::make_unique<SocialManagerImpl>()), m_services(services) {
    // Both listeners capture this, so the links are kept in a member to tie them to the manager's
    // life. onActivate is virtual, so a subclass's override gets these events too.
    links.push_back(lang::event::listen(qcs::APPLICATION_ACTIVATED, [this] { onActivate(true); }));
    links.push_back(lang::event::listen(qcs::APPLICATION_DEACTIVATED, [this] { onActivate(false); }));
}

SocialManager::~SocialManager() = default;

SocialServiceManager& SocialManager::services() const {
    // Resolved at call time, so building a manager with null does not itself reach for the shared
    // instance. A service manager that was passed in is not owned and must outlive this object.
    return m_services ? *m_services : *SocialServiceManager::sharedInstance();
}

void SocialManager::configure(const std::vector<SocialService>& list) {
    services().configure(list);
}

unsigned SocialManager::count() {
    return services().numOfServices();
}

std::vector<std::string> SocialManager::serviceNames() {
    return impl->serviceNames(services());
}

void SocialManager::login(const std::string& name, LoginCallback callback) {
    impl->login(services(), name, std::move(callback), parameters);
}

void SocialManager::logout(const std::string& name) {
    // A name without a service is ignored, and the caller is not told.
    if (std::shared_ptr<BaseSocialService> service = services().socialServiceForName(name)) service->logout();
}

bool SocialManager::isLoggedIn(const std::string& name) {
    std::shared_ptr<BaseSocialService> service = services().socialServiceForName(name);
    // False can mean an unknown name as well as a player who is not logged in.
    return service && service->isLoggedIn();
}

void SocialManager::unregister(const std::string& name) {
    if (std::shared_ptr<BaseSocialService> service = services().socialServiceForName(name)) service->unregister();
}

void SocialManager::share(const SharingRequest& request, const std::string& name,
                          std::function<void(const SharingResponse&)> callback) {
    impl->share(services(), request, name, std::move(callback));
}

void SocialManager::getUserProfile(const std::string& name,
                                   std::function<void(const GetUserProfileResponse&)> callback) {
    impl->getUserProfile(services(), name, std::move(callback));
}

void SocialManager::getFriends(const GetFriendsRequest& request, const std::string& name,
                               std::function<void(const GetFriendsResponse&)> callback) {
    impl->getFriends(services(), request, name, std::move(callback));
}

void SocialManager::sendAppRequest(const AppRequest& request, const std::string& name,
                                   std::function<void(const Response&)> callback) {
    impl->sendAppRequest(services(), request, name, std::move(callback));
}

bool SocialManager::onOpenUrl(const std::string& url, AppLinkData* appLinkData) {
    return services().onOpenUrl(Url::parse(url), appLinkData);
}

void SocialManager::onActivate(bool active) {
    services().onActivate(active);
}

std::map<std::string, std::string> SocialManager::getParameters() {
    return parameters;
}

void SocialManager::setParameters(const std::map<std::string, std::string>& newParameters) {
    // Replaces the whole map and merges nothing: after {a=1, b=2}, setting {b=3} leaves just b=3.
    // Passing the member itself changes nothing.
    if (&newParameters != &parameters) parameters = newParameters;
}

}  // namespace social
