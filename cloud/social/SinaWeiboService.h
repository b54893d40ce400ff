#pragma once

#include <memory>
#include <string>

#include "cloud/social/TwitterService.h"

namespace social {

// The Sina Weibo service over the system's Weibo accounts, registered as
// "Weibo" when the client-package service is not available: the Twitter
// service with Weibo's names, user-defaults keys, addresses and account
// type. It answers profile requests with ERROR_UNSUPPORTED_REQUEST.
class SinaWeiboService : public TwitterService {
public:
    static Flavour weiboFlavour(const TwitterSettings& settings);
    // Always: signed requests are there.
    static bool isAvailable();
    // "Weibo"
    static std::string serviceClassName();
    static SocialServiceClass serviceClass();
    static std::shared_ptr<SinaWeiboService> create(
        std::shared_ptr<SystemAccountStore> store = SystemAccountStore::shared(),
        const TwitterSettings& settings = TwitterSettings::load());

    using TwitterService::TwitterService;

protected:
    void getUserProfile(SocialServiceResponse response, const SystemAccount& account,
                        const SocialResponseHandler& handler) override;
};

}  // namespace social
