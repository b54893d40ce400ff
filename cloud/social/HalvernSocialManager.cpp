/*
 * Forwards every social operation to one SocialManager, turning the service value into the name by
 * which the manager knows the network. Calls about one network pass through serviceName first;
 * configuration, address, activation and parameter calls go on as they are. The way back, from
 * names to values, is taken only when the registered services are listed. The class holds no state
 * but the optional manager pointer, so results and callbacks are the manager's own.
 */
#include "cloud/social/HalvernSocialManager.h"

#include "cloud/social/SocialManager.h"

namespace social {

// The facade is created once and never deleted, so it stays usable while other static objects are
// destroyed at exit.
HalvernSocialManager* HalvernSocialManager::getInstance() {
    static HalvernSocialManager* const facade = new HalvernSocialManager();
    return facade;
}

// The pointer is borrowed: a manager given here must outlive the facade. Null is allowed and
// selects the shared one later.
HalvernSocialManager::HalvernSocialManager(SocialManager* manager) : m_manager(manager) {}

// Looking the shared manager up here, not in the constructor, lets the facade exist before that
// manager is made.
SocialManager& HalvernSocialManager::manager() const {
    return m_manager ? *m_manager : *SocialManager::getInstance();
}

void HalvernSocialManager::configure(const std::vector<SocialService>& list) {
    manager().configure(list);
}

unsigned HalvernSocialManager::count() {
    return manager().count();
}

// The result has one value per name at the same index, so two names give two values and no names
// give an empty list.
std::vector<SocialService> HalvernSocialManager::services() {
    const std::vector<std::string> names = manager().serviceNames();
    std::vector<SocialService> values(names.size());
    for (size_t i = 0; i < names.size(); ++i) values[i] = serviceFromName(names[i]);
    return values;
}

// The callback is moved on, so the manager holds the only use of it; nothing here calls it.
void HalvernSocialManager::login(SocialService service, LoginCallback callback) {
    manager().login(serviceName(service), std::move(callback));
}

void HalvernSocialManager::logout(SocialService service) {
    manager().logout(serviceName(service));
}

bool HalvernSocialManager::isLoggedIn(SocialService service) {
    return manager().isLoggedIn(serviceName(service));
}

void HalvernSocialManager::unregister(SocialService service) {
    manager().unregister(serviceName(service));
}

void HalvernSocialManager::share(const SharingRequest& request, SocialService service,
                                 std::function<void(const SharingResponse&)> callback) {
    manager().share(request, serviceName(service), std::move(callback));
}

void HalvernSocialManager::getUserProfile(SocialService service,
                                          std::function<void(const GetUserProfileResponse&)> callback) {
    manager().getUserProfile(serviceName(service), std::move(callback));
}

void HalvernSocialManager::getFriends(const GetFriendsRequest& request, SocialService service,
                                      std::function<void(const GetFriendsResponse&)> callback) {
    manager().getFriends(request, serviceName(service), std::move(callback));
}

void HalvernSocialManager::sendAppRequest(const AppRequest& request, SocialService service,
                                          std::function<void(const Response&)> callback) {
    manager().sendAppRequest(request, serviceName(service), std::move(callback));
}

bool HalvernSocialManager::onOpenUrl(const std::string& url, AppLinkData* appLinkData) {
    return manager().onOpenUrl(url, appLinkData);
}

void HalvernSocialManager::onActivate(bool active) {
    manager().onActivate(active);
}

std::map<std::string, std::string> HalvernSocialManager::getParameters() {
    return manager().getParameters();
}

void HalvernSocialManager::setParameters(const std::map<std::string, std::string>& parameters) {
    manager().setParameters(parameters);
}

}  // namespace social
