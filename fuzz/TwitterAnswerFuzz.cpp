// Outside input of the Twitter and Weibo services: the first byte picks the
// reader, the rest is its input.
//   0: a status answer (the second byte its HTTP status - 200 .. 455) read
//      as the Twitter and system Weibo services read it;
//   1: a friend ids answer (status as above);
//   2: an answer of the Weibo client package's API, read by every reader of
//      the advanced Weibo service;
//   3: an address, split by the OAuth signer into its base URI and query.
// Nothing may crash; a response has a result or an error, never both; a
// friends page has one friend per id.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "cloud/social/SinaWeiboAdvancedService.h"
#include "cloud/social/TwitterService.h"
#include "cloud/social/linux/OAuthSigner.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool exactlyOne(const social::SocialServiceResponse& response) {
    return std::holds_alternative<std::monostate>(response.result) == response.error.has_value();
}

social::SignedRequest::Answer answerOf(const std::string& bytes) {
    social::SignedRequest::Answer answer;
    answer.status = 200 + static_cast<unsigned char>(bytes[0]);
    answer.data = bytes.substr(1);
    return answer;
}

void statusAnswer(const std::string& bytes) {
    if (bytes.empty()) return;
    social::SocialServiceResponse response("Twitter");
    social::TwitterService::readShareAnswer(answerOf(bytes), "Twitter", response);
    check(exactlyOne(response));
}

void friendsAnswer(const std::string& bytes) {
    if (bytes.empty()) return;
    social::SocialServiceResponse response("Twitter");
    const social::SignedRequest::Answer answer = answerOf(bytes);
    social::TwitterService::readFriendsAnswer(answer, "Twitter", response);
    check(exactlyOne(response));
    if (response.error) return;
    util::JSON json;
    json.parse(answer.data);
    check(std::get<social::SocialGetFriendsResult>(response.result).friends.size() == json.getArray("ids").size());
}

void weiboAnswer(const std::string& bytes) {
    util::JSON answer;
    try {
        answer.parse(bytes);
    } catch (const std::exception&) {
        answer = util::JSON();
    }
    using Service = social::SinaWeiboAdvancedService;
    social::SocialServiceResponse profile("Weibo"), share("Weibo"), ids("Weibo"), users("Weibo"), invite("Weibo");
    Service::setGetUserProfileResponse(profile, answer, std::string("1"), std::nullopt);
    Service::setSharingResponse(share, answer);
    Service::setGetFriendIdsResponse(ids, answer);
    Service::setGetFriendsResponse(users, answer);
    Service::setInviteFriendResponse(invite, answer);
    for (const auto* response : {&profile, &share, &ids, &users, &invite}) check(exactlyOne(*response));
}

void address(const std::string& text) {
    const std::string uri = social::OAuthSigner::baseStringUri(text);
    check(uri.empty() || uri.rfind("http://", 0) == 0 || uri.rfind("https://", 0) == 0);
    social::OAuthSigner::queryParameters(text);
    social::OAuthSigner::baseString("GET", text, {{"a", text}});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
        case 0: statusAnswer(rest); break;
        case 1: friendsAnswer(rest); break;
        case 2: weiboAnswer(rest); break;
        default: address(rest); break;
    }
    return 0;
}
