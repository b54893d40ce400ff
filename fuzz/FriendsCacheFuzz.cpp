// Any bytes as the friends cache's text and as an e-mail address: the cache
// reader fails only with the JSON parser's errors, files every entry under
// its own ids, and what it read writes and reads back to itself; the e-mail
// syntax rule agrees with a plain restatement of it; a validation answer
// maps to one of the five results.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cloud/identity/HalvernFriendsStoreImpl.h"
#include "cloud/identity/RegistrationValidator.h"
#include "engine/util/JSON.h"

namespace {

using qcs::friends::HalvernFriendsStoreImpl;

void check(bool condition) {
    if (!condition) std::abort();
}

bool plainRule(const std::string& email) {
    if (email.empty() || email.size() > 256) return false;
    const std::string_view allowed =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'*+-/=?^_`{|}~.@";
    for (char c : email)
        if (allowed.find(c) == std::string_view::npos) return false;
    const size_t at = email.rfind('@');
    const size_t dot = email.rfind('.');
    return at != std::string::npos && at != 0 && dot != std::string::npos && dot > at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    check(qcs::RegistrationValidator::isEmailSyntaxValid(text) == plainRule(text));
    const int result = qcs::RegistrationValidator::resultOfAnswer(text);
    check(result >= 0 && result <= 4);

    HalvernFriendsStoreImpl::Friends friends;
    HalvernFriendsStoreImpl::SocialNetworkFriends social;
    try {
        HalvernFriendsStoreImpl::readCache(text, friends, social);
    } catch (const util::JSON::JSONException&) {
        check(friends.empty() && social.empty());
        return 0;
    }
    for (const auto& [id, user] : friends) check(id == user.accountId);
    for (const auto& [network, byUid] : social)
        for (const auto& [uid, profile] : byUid) check(profile.network == network && profile.uid == uid);

    const std::string written = HalvernFriendsStoreImpl::cacheDocument(friends, social).toString(0);
    HalvernFriendsStoreImpl::Friends friendsAgain;
    HalvernFriendsStoreImpl::SocialNetworkFriends socialAgain;
    HalvernFriendsStoreImpl::readCache(written, friendsAgain, socialAgain);
    // The avatar assets and extra are not part of the record form.
    for (auto& [id, user] : friends) {
        user.avatarAssets.clear();
        user.extra.clear();
    }
    check(friendsAgain == friends);
    check(socialAgain == social);
    return 0;
}
