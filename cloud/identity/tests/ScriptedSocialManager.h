/*
 * Stands in for the social networks in tests, keeping a scripted state per service and answering
 * from it. A test fills network(service), runs the code under test, lets the event queue run so
 * that the posted answers arrive, then reads calls and configured. Login and logout change the
 * state at once; only the callbacks wait for the queue.
 */
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cloud/social/HalvernSocialManager.h"
#include "engine/lang/event/Events.h"

namespace friends_test {

// A social manager whose networks answer as the test says, each answer
// posted to the main thread's queue (as a network's answer comes in a later
// frame). It writes down what it was asked, in order.
class ScriptedSocialManager : public social::HalvernSocialManager {
public:
    struct Network {
        bool loggedIn = true;
        bool loginSucceeds = true;
        social::GetUserProfileResponse profile;
        social::GetFriendsResponse friends;
    };

    // The entry is made on first use with loggedIn and loginSucceeds true, so a service the test
    // never set up counts as logged in. Both answers get their service here, so a test need not
    // set it.
    Network& network(social::SocialService service) {
        Network& n = networks[service];
        n.profile.service = service;
        n.friends.service = service;
        return n;
    }

    void configure(const std::vector<social::SocialService>& services) override {
        configured.push_back(services);
    }
    bool isLoggedIn(social::SocialService service) override { return network(service).loggedIn; }
    void login(social::SocialService service, LoginCallback callback) override {
        calls.push_back("login " + std::to_string(service));
        const bool success = network(service).loginSucceeds;
        // A refused login leaves loggedIn as it was, so a test for a logged-out player has to set
        // it to false first.
        if (success) network(service).loggedIn = true;
        later([callback, success] { callback(success, success ? "player" : "refused"); });
    }
    void logout(social::SocialService service) override {
        calls.push_back("logout " + std::to_string(service));
        network(service).loggedIn = false;
    }
    void getUserProfile(social::SocialService service,
                        std::function<void(const social::GetUserProfileResponse&)> callback) override {
        calls.push_back("profile " + std::to_string(service));
        // Copied now, so a later change to the network doesn't alter an answer already posted.
        const social::GetUserProfileResponse answer = network(service).profile;
        later([callback, answer] { callback(answer); });
    }
    void getFriends(const social::GetFriendsRequest& request, social::SocialService service,
                    std::function<void(const social::GetFriendsResponse&)> callback) override {
        calls.push_back("friends " + std::to_string(service) + " type " + std::to_string(request.getFriendsType));
        const social::GetFriendsResponse answer = network(service).friends;
        later([callback, answer] { callback(answer); });
    }

    static social::User user(const std::string& id, const std::string& name = "", const std::string& picture = "",
                             const std::string& userName = "") {
        social::User u;
        u.userId = id;
        u.name = name;
        u.profileImageURL = picture;
        u.userName = userName;
        return u;
    }

    std::map<social::SocialService, Network> networks;
    std::vector<std::string> calls;
    std::vector<std::vector<social::SocialService>> configured;

private:
    // The posted functions hold copies and not this object, so they can still run once the manager
    // is gone.
    static void later(std::function<void()> call) { lang::event::post(lang::event::CALL_FUNCTION, call); }
};

}  // namespace friends_test
