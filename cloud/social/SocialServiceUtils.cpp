/*
 * Copies data field by field between plain records and the services' request and response objects.
 * On the way out, empty strings mostly turn into absent optionals; on the way back, absent
 * optionals mostly leave the record's field as it was. The response converters therefore rely on a
 * freshly made record, and they build on each other: profiles and friends pages both pass through
 * the one user conversion. The query parser stands apart and shares no state with the rest.
 */
#include "cloud/social/SocialServiceUtils.h"

#include <vector>

#include "cloud/social/SocialService.h"
#include "engine/pf/WebViewScript.h"

namespace social {

namespace {

std::optional<std::string> unlessEmpty(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// Keeps empty parts, so the result has at least one: "" gives one empty part, "a=" gives "a" and
// "", "a&&b" gives three. After a trailing separator start equals the length, which substr still
// accepts.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// An absent value keeps the field, while a present but empty one overwrites it.
void assignIf(const std::optional<std::string>& value, std::string& field) {
    if (value) field = *value;
}

}  // namespace

Color SocialServiceUtils::disabledGray() {
    // The float divisor matters: 102 / 255.0f is 0.4, whereas integer division would give 0.
    return {102 / 255.0f, 102 / 255.0f, 102 / 255.0f, 1};
}

Color SocialServiceUtils::textGray() {
    return {218 / 255.0f, 218 / 255.0f, 218 / 255.0f, 1};
}

Color SocialServiceUtils::borderGray() {
    return {113 / 255.0f, 113 / 255.0f, 113 / 255.0f, 1};
}

std::string SocialServiceUtils::getImagePath(const std::string& name) {
    return "halverndata/images/socialnetwork/" + name;
}

std::shared_ptr<SocialSharingRequest> SocialServiceUtils::convertSharingRequest(const SharingRequest& request) {
    auto object = std::make_shared<SocialSharingRequest>();
    object->sharingType = request.sharingType;
    object->title = unlessEmpty(request.title);
    object->text = unlessEmpty(request.text);
    if (!request.url.empty()) object->url = Url::parse(request.url);
    if (!request.imageURL.empty()) object->imageURL = Url::parse(request.imageURL);
    if (!request.twitterMention.empty()) object->serviceMentions[TWITTER_NAME] = request.twitterMention;
    if (!request.weiboMention.empty()) object->serviceMentions[WEIBO_NAME] = request.weiboMention;
    return object;
}

std::shared_ptr<SocialGetFriendsRequest> SocialServiceUtils::convertGetFriendsRequest(const GetFriendsRequest& request) {
    auto object = std::make_shared<SocialGetFriendsRequest>();
    object->getFriendsType = request.getFriendsType;
    object->pagination = unlessEmpty(request.pagination);
    return object;
}

std::shared_ptr<SocialAppRequest> SocialServiceUtils::convertAppRequest(const AppRequest& request) {
    auto object = std::make_shared<SocialAppRequest>();
    object->userIds = request.userIds;
    object->title = request.title;
    object->message = request.message;
    object->userInteractionMode = request.userInteractionMode;
    if (!request.customParams.empty()) object->customParams = request.customParams;
    return object;
}

void SocialServiceUtils::convertSocialServiceResponse(const SocialServiceResponse& response, Response* record) {
    if (!record) return;
    record->result = response.error ? 2 : 1;
    record->service = serviceFromName(response.serviceName);
    // Unlike the assignIf fields, a missing message clears whatever the record held.
    record->socialNetworkMessage = response.socialNetworkMessage.value_or(std::string());
    record->socialNetworkReturnCode = response.socialNetworkReturnCode;
}

void SocialServiceUtils::convertSocialUser(const SocialUser& user, User* record) {
    if (!record) return;
    assignIf(user.userId, record->userId);
    assignIf(user.userName, record->userName);
    assignIf(user.name, record->name);
    assignIf(user.profileImageURL, record->profileImageURL);
    // Merges into the map: keys the user lacks stay in the record.
    for (const auto& [key, value] : user.customParams) record->customParams[key] = value;
}

void SocialServiceUtils::convertSocialUserProfile(const SocialUserProfile* profile, GetUserProfileResponse* record) {
    // A std::get_if on a result of another kind gives null, which ends here.
    if (!profile || !record) return;
    convertSocialUser(*profile, &record->user);
    assignIf(profile->accessToken, record->accessToken);
    assignIf(profile->appId, record->appId);
}

void SocialServiceUtils::convertSocialSharingResult(const SocialSharingResult* result, SharingResponse* record) {
    if (!result || !record) return;
    assignIf(result->sharedPostId, record->sharedPostId);
}

void SocialServiceUtils::convertSocialGetFriendsResult(const SocialGetFriendsResult* result,
                                                       GetFriendsResponse* record) {
    if (!result || !record) return;
    assignIf(result->nextPage, record->nextPage);
    // resize keeps elements already present and the user conversion skips absent fields, so
    // leftover friends would mix old values into new entries.
    record->friends.resize(result->friends.size());
    for (size_t i = 0; i < result->friends.size(); ++i) convertSocialUser(result->friends[i], &record->friends[i]);
}

std::map<std::string, std::string> SocialServiceUtils::parseURLQueryString(const std::string& query) {
    std::map<std::string, std::string> pairs;
    for (const std::string& piece : split(query, '&')) {
        const std::vector<std::string> parts = split(piece, '=');
        // "x" has one part and "a=b=c" three, so both are dropped; an empty query yields one empty
        // piece and thus an empty map.
        if (parts.size() != 2) continue;
        std::string value;
        if (!pf::WebViewScript::percentDecode(parts[1], value)) continue;
        pairs[parts[0]] = std::move(value);
    }
    return pairs;
}

}  // namespace social
