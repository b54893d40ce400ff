#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cloud/social/BaseSocialService.h"
#include "cloud/social/SocialServiceClass.h"

namespace social_test {

// A social service whose answers the test decides. By default it answers
// every request at once (inside startRequest) with a success of the kind
// `result`; with `deferred` it keeps the completions until the test calls
// answer(). It records what it was asked.
class ScriptedSocialService : public social::BaseSocialService {
public:
    explicit ScriptedSocialService(std::string name) : m_name(std::move(name)) {}

    // A class whose create gives this one service (shared) and counts.
    static social::SocialServiceClass classOf(std::shared_ptr<ScriptedSocialService> service, bool available = true,
                                              int* created = nullptr) {
        return {[available] { return available; }, [service] { return service->serviceName(); },
                [service, created]() -> std::shared_ptr<social::BaseSocialService> {
                    if (created) ++*created;
                    return service;
                }};
    }

    bool onOpenUrl(const std::optional<social::Url>& url, social::AppLinkData* appLinkData) override {
        openedUrls.push_back(url ? url->text() : "(none)");
        if (handlesUrls && appLinkData) appLinkData->value += m_name;
        return handlesUrls;
    }
    void onActivate(bool active) override { activations.push_back(active); }
    bool isLoggedIn() override { return loggedIn; }
    void loginWithParams(const Parameters& parameters, LoginHandler completion) override {
        loginParameters.push_back(parameters);
        loggedIn = !loginError;
        if (deferredLogin) {
            pendingLogins.push_back(std::move(completion));
            return;
        }
        if (completion) completion(loginError ? std::nullopt : std::optional<std::string>(account), loginError);
    }
    void logout() override {
        ++logouts;
        loggedIn = false;
    }
    void unregister() override { logout(); }
    bool supportMultipleAccounts() override { return false; }
    bool isAccountAvailable() override { return true; }
    void accessAccountWithCompletionHandler(AccountsHandler) override {}
    void startRequest(const std::shared_ptr<const social::SocialServiceRequest>& request,
                      social::SocialResponseHandler completion) override {
        requests.push_back(request);
        if (deferred) {
            pending.push_back(std::move(completion));
            return;
        }
        for (int i = 0; i < answersPerRequest; ++i)
            if (completion) completion(response());
    }

    std::string serviceName() const override { return m_name; }
    std::string displayName() const override { return m_name; }
    std::optional<std::string> preferredAccount() const override { return std::nullopt; }
    void setPreferredAccount(const std::optional<std::string>&) override {}
    std::optional<std::vector<std::string>> cachedAccounts() const override { return std::nullopt; }
    std::optional<social::Color> brandColor() const override { return std::nullopt; }

    // The answer every request gets.
    social::SocialServiceResponse response() const {
        social::SocialServiceResponse r(m_name);
        r.result = result;
        r.error = error;
        return r;
    }
    // Answers the oldest kept request.
    void answer() {
        social::SocialResponseHandler completion = std::move(pending.front());
        pending.erase(pending.begin());
        if (completion) completion(response());
    }

    // What it answers.
    social::SocialResult result;
    std::optional<social::SocialError> error;
    bool deferred = false;
    int answersPerRequest = 1;  // a faulty service answers more than once
    bool handlesUrls = false;
    bool loggedIn = false;
    std::string account = "acct";
    std::optional<social::SocialError> loginError;
    bool deferredLogin = false;

    // What it was asked.
    std::vector<std::shared_ptr<const social::SocialServiceRequest>> requests;
    std::vector<social::SocialResponseHandler> pending;
    std::vector<LoginHandler> pendingLogins;
    std::vector<Parameters> loginParameters;
    std::vector<std::string> openedUrls;
    std::vector<bool> activations;
    int logouts = 0;

private:
    std::string m_name;
};

}  // namespace social_test
