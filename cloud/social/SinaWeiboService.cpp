/*
 * Supplies the names, addresses and factories that turn the Twitter service into a Weibo one, and
 * answers profile requests with an error instead of sending them.
 */
#include "cloud/social/SinaWeiboService.h"

#include "cloud/social/SocialService.h"
#include "engine/Settings.h"

namespace social {

// The values are matched by position, so their order must follow Flavour's. Both request addresses
// start with settings.weiboBase, so changing that base moves the two together.
TwitterService::Flavour SinaWeiboService::weiboFlavour(const TwitterSettings& settings) {
    return {WEIBO_NAME,
            "Sina Weibo",
            Color{211 / 255.0f, 35 / 255.0f, 34 / 255.0f, 1},
            "SinaWeibo",
            "sina_weibo_logged_in",
            "sina_weibo_preferred_account",
            settings.weiboBase + "/2/statuses/update.json",
            settings.weiboBase + "/2/friendships/friends/bilateral/ids.json",
            settings::kWeiboConsumerKey,
            settings::kWeiboConsumerSecret,
            "",
            ""};
}

bool SinaWeiboService::isAvailable() {
    return true;
}

std::string SinaWeiboService::serviceClassName() {
    return WEIBO_NAME;
}

SocialServiceClass SinaWeiboService::serviceClass() {
    // create runs with its default arguments here, so TwitterSettings::load is called each time a
    // service is made, not when the class is registered.
    return {&SinaWeiboService::isAvailable, &SinaWeiboService::serviceClassName,
            []() -> std::shared_ptr<BaseSocialService> { return SinaWeiboService::create(); }};
}

std::shared_ptr<SinaWeiboService> SinaWeiboService::create(std::shared_ptr<SystemAccountStore> store,
                                                           const TwitterSettings& settings) {
    return make<SinaWeiboService>(weiboFlavour(settings), std::move(store), settings.timeoutMs);
}

void SinaWeiboService::getUserProfile(SocialServiceResponse response, const SystemAccount&,
                                      const SocialResponseHandler& handler) {
    if (!handler) return;
    // response is this call's own copy: what the caller filled in stays, and just the error is
    // added.
    response.error = serviceError(ERROR_UNSUPPORTED_REQUEST, "Profiles are not handled");
    handler(response);
}

}  // namespace social
