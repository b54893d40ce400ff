#include "cloud/social/SocialServiceManager.h"

#include <exception>

#include "cloud/social/FacebookService.h"
#include "cloud/social/SinaWeiboAdvancedService.h"
#include "cloud/social/SinaWeiboService.h"
#include "cloud/social/TwitterService.h"
#include "cloud/social/GameCenterService.h"
#include "cloud/social/KakaoTalkService.h"
#include "cloud/social/SocialLog.h"

namespace social {

namespace {

const char* const TAG = "SocialServiceManager";

// What one running multi-service request has collected so far.
struct Outstanding {
    size_t count = 0;
    std::vector<SocialServiceResponse> responses;
};

}  // namespace

SocialServiceManager* SocialServiceManager::sharedInstance() {
    // A static local is made once, also when threads race for it; never
    // destroyed, since the services live as long as the process.
    static SocialServiceManager* const manager = new SocialServiceManager();
    return manager;
}

void SocialServiceManager::setClientSecret(const std::string& secret, const std::string& serviceName) {
    if (serviceName == KakaoTalkService::serviceClassName()) {
        KakaoTalkService::setClientSecret(secret);
        return;
    }
    SOCIAL_LOG(TAG, lang::log::LEVEL_WARNING, "SocialServiceManager - unsupported service %s to setClientSecret",
               serviceName.c_str());
}

SocialServiceManager::SocialServiceManager() {
    m_classes[FACEBOOK] = {FacebookService::serviceClass()};
    m_classes[WEIBO] = {SinaWeiboAdvancedService::serviceClass(), SinaWeiboService::serviceClass()};
    m_classes[TWITTER] = {TwitterService::serviceClass()};
    m_classes[PLATFORM] = {GameCenterService::serviceClass()};
    m_classes[KAKAOTALK] = {KakaoTalkService::serviceClass()};
}

void SocialServiceManager::setServiceClasses(SocialService value, std::vector<ServiceClass> classes) {
    m_classes[value] = std::move(classes);
}

void SocialServiceManager::add(const ServiceClass& serviceClass) {
    std::shared_ptr<BaseSocialService> service = serviceClass.create();
    if (!service) return;
    const std::string name = service->serviceName();
    m_socialServices.emplace(name, std::move(service));
}

void SocialServiceManager::configure(const std::vector<SocialService>& services) {
    for (SocialService value : services) {
        switch (value) {
            case FACEBOOK:
            case TWITTER:
            case PLATFORM:
            case KAKAOTALK: {
                auto it = m_classes.find(value);
                if (it == m_classes.end() || it->second.empty()) break;
                const ServiceClass& serviceClass = it->second.front();
                // Availability is asked before the registry.
                if (serviceClass.isAvailable() && !m_socialServices.count(serviceClass.serviceName()))
                    add(serviceClass);
                break;
            }
            case WEIBO: {
                auto it = m_classes.find(value);
                if (it == m_classes.end() || it->second.empty()) break;
                // The registry first, under the system-account class's name
                // (both classes have the same one).
                if (m_socialServices.count(it->second.back().serviceName())) break;
                for (const ServiceClass& serviceClass : it->second) {
                    if (!serviceClass.isAvailable()) continue;
                    add(serviceClass);
                    break;
                }
                break;
            }
            case OTHERS:
                m_shareToOtherEnabled = true;
                break;
            default:
                m_shareToOtherEnabled = false;
                break;
        }
    }
}

std::vector<std::string> SocialServiceManager::serviceNames() const {
    std::vector<std::string> names;
    names.reserve(m_socialServices.size());
    for (const auto& entry : m_socialServices) names.push_back(entry.first);
    return names;
}

std::shared_ptr<BaseSocialService> SocialServiceManager::socialServiceForName(const std::string& name) const {
    auto it = m_socialServices.find(name);
    return it == m_socialServices.end() ? nullptr : it->second;
}

bool SocialServiceManager::onOpenUrl(const std::optional<Url>& url, AppLinkData* appLinkData) {
    // A copy: a service may configure more services while it handles the URL.
    const auto services = m_socialServices;
    bool handled = false;
    for (const auto& entry : services)
        if (entry.second->onOpenUrl(url, appLinkData)) handled = true;
    return handled;
}

void SocialServiceManager::onActivate(bool active) {
    const auto services = m_socialServices;
    for (const auto& entry : services) entry.second->onActivate(active);
}

void SocialServiceManager::startRequest(const std::shared_ptr<const SocialServiceRequest>& request,
                                        const std::vector<std::string>& services, ResponsesHandler handler) {
    auto metaData = std::make_shared<SocialServiceRequestMetaData>();
    metaData->request = request;
    metaData->services = services;
    metaData->handler = std::move(handler);
    m_pendingRequests.push(metaData);
    if (m_pendingRequests.top() == metaData) startRequestWithMetaData(metaData);
}

void SocialServiceManager::startRequestWithMetaData(const std::shared_ptr<SocialServiceRequestMetaData>& metaData) {
    if (!metaData) return;
    // A request to no service would never complete and would hold up every
    // later one: it completes at once with no responses.
    if (metaData->services.empty()) {
        finish(metaData, {});
        return;
    }
    auto outstanding = std::make_shared<Outstanding>();
    outstanding->count = metaData->services.size();
    // Each name counts once, however often a faulty service answers.
    std::weak_ptr<char> alive = m_alive;
    auto arrived = [this, alive, metaData, outstanding](SocialServiceResponse response) {
        if (alive.expired()) return;
        outstanding->responses.push_back(std::move(response));
        if (--outstanding->count == 0) finish(metaData, outstanding->responses);
    };
    // A copy of the names: the handler may start further requests while
    // this loop runs (a service may answer before startRequest returns).
    const std::vector<std::string> names = metaData->services;
    for (const std::string& name : names) {
        std::shared_ptr<BaseSocialService> service = socialServiceForName(name);
        if (!service) {
            SOCIAL_LOG(TAG, lang::log::LEVEL_WARNING, "SocialServiceManager - unsupported service: %s", name.c_str());
            SocialServiceResponse response(name);
            response.error = SocialError(name, ERROR_UNSUPPORTED_SERVICE, "No service of this name");
            arrived(std::move(response));
            continue;
        }
        auto answered = std::make_shared<bool>(false);
        service->startRequest(metaData->request, [arrived, answered](const SocialServiceResponse& response) {
            if (*answered) return;
            *answered = true;
            SOCIAL_LOG(TAG, lang::log::LEVEL_INFO, "response serviceName: %s, error: %s", response.serviceName.c_str(),
                       response.error ? response.error->description().c_str() : "none");
            arrived(response);
        });
    }
}

void SocialServiceManager::finish(const std::shared_ptr<SocialServiceRequestMetaData>& metaData,
                                  const std::vector<SocialServiceResponse>& responses) {
    // A completion that throws is the caller's fault; it must not leave its
    // request in front of the queue for good, so it is logged and the queue
    // goes on.
    try {
        if (metaData->handler) metaData->handler(responses);
    } catch (const std::exception& e) {
        SOCIAL_LOG(TAG, lang::log::LEVEL_ERROR, "SocialServiceManager - a request's completion failed: %s", e.what());
    }
    // Only the request that ran leaves the queue (one started from outside
    // the queue takes nothing from it).
    if (m_pendingRequests.top() != metaData) return;
    m_pendingRequests.pop();
    // Requests that complete inside their start would otherwise nest one
    // call deeper each; the outermost finish starts them in turn.
    if (m_startingNext) {
        m_startNextAgain = true;
        return;
    }
    // Cleared on every way out.
    struct Starting {
        bool& flag;
        explicit Starting(bool& f) : flag(f) { flag = true; }
        ~Starting() { flag = false; }
    } starting(m_startingNext);
    do {
        m_startNextAgain = false;
        startRequestWithMetaData(m_pendingRequests.top());
    } while (m_startNextAgain);
}

}  // namespace social
